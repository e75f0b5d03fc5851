#pragma once
// The simulated school's week: one fixed pattern of lessons, outings and detentions repeated
// every school week, and the writes the teacher functions keep across sessions (diary entries,
// recorded absences, roll calls marked done).
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.h"
#include "sim/roster.h"
#include "sim/school.h"

namespace kavel::sim {

struct Lesson {
  std::string key;  // id within the week
  int day = 0, block = 0, length = 2;
  std::string subjectId, subject, classId, className, room;
  bool canceled = false, withEnd = true, outing = false, detention = false;
  bool withDiary = false;     // a diary entry exists from the start
  bool test = false;          // a test ("devoir") is set for this lesson
  bool rollCallDone = false;  // roll call marked done from the start
  std::string status;         // Statut besides a cancellation
  int kind = 0;               // G of the entry: an ordinary lesson
};

const std::vector<Lesson>& weekPattern();
// "5#W<week><key>".
std::string lessonId(int week, const Lesson& lesson);
// The pattern entry of a lesson id, nullptr when the id names none.
const Lesson* lessonOf(const std::string& lessonId);

std::chrono::sys_days mondayOf(const School& school, int week);
// Start of a block of the day (20 half-hour blocks from 08:00), in minutes.
inline int blockStart(int block) { return 8 * 60 + 30 * block; }
// "dd/mm/yyyy" and "dd/mm/yyyy HH:MM:00".
std::string dayText(std::chrono::sys_days day);
std::string dateTimeText(std::chrono::sys_days day, int minutesOfDay);

// Writes kept for the life of the server, shared by the teacher functions.
struct TeacherState {
  std::mutex mutex;
  std::map<std::string, Json> diary;     // lesson id -> listeCahiersDeTexte element
  std::map<std::string, Json> absences;  // lesson id + student id -> list of recorded events
  std::map<std::string, bool> rollCall;  // lesson id -> appelFait of its last roll-call save
  long long nextId = 1;

  // Whether the lesson's roll call is marked done (its last save, else the pattern's state).
  // Callers hold the mutex.
  bool rollCallDone(const std::string& lessonId) const;
};

}  // namespace kavel::sim
