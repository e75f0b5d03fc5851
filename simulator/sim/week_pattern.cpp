/*
 * Holds the fixed week and the conversions around it: from a lesson and week to an id and back,
 * and from a week, day and minute to date text. Handlers turn an id into its pattern entry with
 * lessonOf, then add the lesson's day to mondayOf for the real date. The pattern is never changed;
 * what teachers save lives in TeacherState, which falls back on the pattern.
 */
#include "sim/week_pattern.h"

#include <cctype>
#include <cstdio>

namespace kavel::sim {
using namespace std::chrono;

namespace {
// Fields not passed here keep the defaults of Lesson, such as a length of two blocks and an end
// time.
Lesson lesson(const char* key, int day, int block, const char* subjectId, const char* subject,
              const std::string& classId, const char* className, const char* room) {
  Lesson l;
  l.key = key;
  l.day = day;
  l.block = block;
  l.subjectId = subjectId;
  l.subject = subject;
  l.classId = classId;
  l.className = className;
  l.room = room;
  return l;
}
// Works on its own copy and returns it, so a lesson with special flags can be written directly
// inside the list.
template <class Change>
Lesson with(Lesson l, Change change) {
  change(l);
  return l;
}
const char* kMath = "MATHEMATIQUES";
}  // namespace

// Lessons in every state the screens tell apart: roll call done or not, diary written or
// not, a test, a replacement, cancellations (alone, over a lesson, over each other), an
// outing, a detention and a Saturday lesson.
const std::vector<Lesson>& weekPattern() {
  // Built once on first use and then constant, so pointers from lessonOf stay valid. Keys must be
  // unique and must not begin with a digit: key "1A" in week 2 would give "5#W21A" and be read
  // back as "A".
  static const std::vector<Lesson> w = {
      with(lesson("L1", 0, 0, "1#MATH", kMath, kClass4B, "4B", "S101"),
           [](Lesson& l) { l.withDiary = l.rollCallDone = true; }),
      with(lesson("L2", 0, 2, "1#MATH", kMath, kClass4B1, "4B1", "S101"),
           [](Lesson& l) { l.canceled = true; }),
      lesson("L3", 0, 2, "1#PHYS", "PHYSIQUE-CHIMIE", kClass4B1, "4B1", "Labo 2"),
      with(lesson("L4", 1, 6, "1#MATH", kMath, kClass3A, "3A", "S102"),
           [](Lesson& l) {
             l.withEnd = false;
             l.rollCallDone = true;
           }),
      with(lesson("L5", 1, 10, "1#MATH", kMath, kClass4B, "4B", "S101"),
           [](Lesson& l) { l.canceled = true; }),
      with(lesson("O1", 2, 0, "", "Visite du musée", kClass4B, "4B", ""),
           [](Lesson& l) {
             // Eight half-hour blocks from 08:00 run to 12:00, which the timetable shows as ending
             // at 11:55.
             l.length = 8;
             l.outing = true;
           }),
      with(lesson("L9", 2, 12, "1#MATH", kMath, kClass4B, "4B", "S101"),
           [](Lesson& l) { l.withDiary = l.test = true; }),
      with(lesson("L10", 3, 0, "1#MATH", kMath, kClass4B1, "4B1", "S101"),
           [](Lesson& l) { l.withDiary = true; }),
      with(lesson("R1", 3, 16, "", "Retenue", "", "", "Permanence"),
           [](Lesson& l) { l.detention = true; }),
      with(lesson("L6", 4, 2, "1#LAT", "LATIN", kGroupLatin, "4B Latin", "S103"),
           [](Lesson& l) { l.canceled = true; }),
      with(lesson("L7", 4, 2, "1#LAT", "LATIN", kGroupLatin, "4B Latin", "S104"),
           [](Lesson& l) { l.canceled = true; }),
      with(lesson("L11", 4, 4, "1#MATH", kMath, kClass3A, "3A", "S102"),
           [](Lesson& l) { l.status = "Remplacement de M. PETIT"; }),
      with(lesson("L8", 5, 0, "1#MATH", kMath, kClass4B, "4B", "S101"),
           [](Lesson& l) {
             l.length = 4;
             l.withDiary = true;
           }),
  };
  return w;
}

std::string lessonId(int week, const Lesson& l) { return "5#W" + std::to_string(week) + l.key; }

// Skips the week digits and matches the key alone, so "5#W3L8" and "5#W30L8" give the same entry.
// Callers that need a date must read the week separately.
const Lesson* lessonOf(const std::string& id) {
  if (id.rfind("5#W", 0) != 0) return nullptr;
  size_t i = 3;
  while (i < id.size() && std::isdigit(static_cast<unsigned char>(id[i]))) ++i;
  const std::string key = id.substr(i);
  for (const auto& l : weekPattern())
    if (l.key == key) return &l;
  return nullptr;
}

// Week 1 is the school's first Monday itself, so week 3 adds 14 days.
sys_days mondayOf(const School& school, int week) {
  return school.firstMonday() + days{7 * (week - 1)};
}

std::string dayText(sys_days d) {
  year_month_day ymd{d};
  char buf[16];
  // The chrono day, month and year are class types, so they are converted to plain integers for
  // the printf-style call.
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(ymd.day()), unsigned(ymd.month()),
                int(ymd.year()));
  return buf;
}

std::string dateTimeText(sys_days d, int minutesOfDay) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d:%02d:00", dayText(d).c_str(), minutesOfDay / 60,
                minutesOfDay % 60);
  return buf;
}

// The last save wins even when it is false. It uses find because operator[] would insert an entry
// and is not available in a const method. An id with neither a save nor a pattern entry counts as
// not done.
bool TeacherState::rollCallDone(const std::string& id) const {
  if (auto it = rollCall.find(id); it != rollCall.end()) return it->second;
  const Lesson* l = lessonOf(id);
  return l && l->rollCallDone;
}

}  // namespace kavel::sim
