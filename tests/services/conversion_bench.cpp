// CPU cost of turning Pronote replies into the page's plain records: a large grade page
// (40 students x 30 assessments) and a busy week (60 lessons). Both must stay far below one
// network round trip.
#include <benchmark/benchmark.h>

#include "services/grades.h"
#include "services/plain_record.h"
#include "services/timetable.h"

namespace kavel::services {
namespace {

// Builds two synthetic Pronote replies in memory and times their conversion to plain records, with
// no session or network involved. typed wraps a value the way the replies nest theirs, and the two
// builders use it throughout. Each benchmark builds its input before the timed loop, so just the
// conversion is measured. The week also needs session facts whose day length agrees with the block
// numbers in its lessons.
Json typed(Json v) { return Json{{"_T", 24}, {"V", std::move(v)}}; }

// Each assessment carries one grade per student, so 30 x 40 gives 1200 grade entries, which
// dominate the size of the page.
Json largeGradePage() {
  Json students = Json::array();
  for (int s = 0; s < 40; ++s)
    students.push_back(Json{
        {"N", "E" + std::to_string(s)},
        {"L", "ÉLÈVE Numéro " + std::to_string(s)},
        {"P", s},
        {"classe",
         typed(Json{{"L", "4B"}, {"datesDebut", typed(Json::array({typed("01/09/2025")}))}})}});
  Json assessments = Json::array();
  for (int a = 0; a < 30; ++a) {
    Json grades = Json::array();
    // Students 0, 7, 14, 21, 28 and 35 get the non-numeric form "|1"; the others get a decimal
    // comma, such as "3,5" for student 3, so both kinds of grade text are converted.
    for (int s = 0; s < 40; ++s)
      grades.push_back(Json{{"N", "E" + std::to_string(s)},
                            {"L", "ÉLÈVE Numéro " + std::to_string(s)},
                            {"Note", typed(s % 7 == 0 ? "|1" : std::to_string(s % 20) + ",5")}});
    // a % 9 keeps the day between 10 and 18, a valid two-digit date for each of the 30
    // assessments.
    assessments.push_back(
        Json{{"N", "D" + std::to_string(a)},
             {"date", typed("1" + std::to_string(a % 9) + "/10/2025")},
             {"commentaire", "Évaluation " + std::to_string(a)},
             {"bareme", typed("20")},
             {"listeClasses",
              typed(Json::array(
                  {Json{{"listePeriodes", typed(Json::array({Json{{"L", "Trimestre 1"}}}))}}}))},
             {"listeEleves", typed(grades)}});
  }
  return Json{{"service", typed(Json{{"N", "S1"}, {"L", "MATHS"}})},
              {"listeEleves", typed(students)},
              {"listeDevoirs", typed(assessments)}};
}

Json busyWeek() {
  Json lessons = Json::array();
  for (int i = 0; i < 60; ++i) {
    // Ten lessons a day, two blocks each: lesson 23 falls on day 2 at block 6, giving 07/01/2026
    // 11:00 and place 2 * 20 + 6 = 46.
    int day = i / 10, block = (i % 10) * 2;
    char date[32];
    std::snprintf(date, sizeof date, "%02d/01/2026 %02d:%02d:00", 5 + day, 8 + block / 2, 0);
    lessons.push_back(Json{
        {"N", "L" + std::to_string(i)},
        {"G", 1},
        {"place", day * 20 + block},
        {"duree", 2},
        {"estAnnule", i % 9 == 0},
        {"DateDuCours", typed(date)},
        {"ListeContenus", typed(Json::array({Json{{"G", 16}, {"N", "M"}, {"L", "MATHEMATIQUES"}},
                                             Json{{"G", 3}, {"L", "M. Martin"}},
                                             Json{{"G", 1}, {"N", "C"}, {"L", "4B"}},
                                             Json{{"G", 17}, {"L", "S101"}}}))}});
  }
  return Json{{"ListeCours", lessons}};
}

// blocksPerDay must stay equal to the 20 used for place in busyWeek, or places and dates would
// disagree. Endings run from 8h30 for block 0 and 9h00 for block 1 up to 18h00 for block 19.
SessionFacts facts() {
  SessionFacts f;
  f.firstMonday = civil(2025, 9, 1);
  f.blocksPerDay = 20;
  for (int b = 0; b < 20; ++b)
    f.endings.push_back(std::to_string(8 + (b + 1) / 2) + ((b + 1) % 2 ? "h30" : "h00"));
  return f;
}

void BM_GradePageToPlainRecord(benchmark::State& state) {
  const Json reply = largeGradePage();
  // DoNotOptimize keeps the compiler from dropping a conversion whose result is otherwise unused.
  for (auto _ : state) benchmark::DoNotOptimize(toPlainRecord(gradePageFromReply(reply)));
}
BENCHMARK(BM_GradePageToPlainRecord)->Unit(benchmark::kMicrosecond);

void BM_BusyWeekToPlainRecord(benchmark::State& state) {
  const Json reply = busyWeek();
  const SessionFacts f = facts();
  for (auto _ : state) {
    // Rebuilt in each pass because parseTimetable works on this record; reusing it would time a
    // record that was already parsed.
    Json record = timetableRecord(reply, f);
    parseTimetable(f, record, {.withCanceledClasses = true});
    benchmark::DoNotOptimize(toPlainRecord(record));
  }
}
BENCHMARK(BM_BusyWeekToPlainRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavel::services
