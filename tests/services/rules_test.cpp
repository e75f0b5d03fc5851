// Pure rules of the teacher services: week numbers, block end times, the superposition pass,
// name matching, period resolution, grade values and plain records.
#include <gtest/gtest.h>

#include <limits>

#include "services/classes.h"
#include "services/grades.h"
#include "services/plain_record.h"
#include "services/timetable.h"
#include "services/values.h"

namespace kavel::services {
namespace {

// Checks the calculations that turn school data into what the teacher sees, and typed text into
// what is sent, without a session or a server. The facts built here give a day of 20 half-hour
// blocks, with endings running from 8h25 to 17h55, so ending n belongs to block n of the day. The
// block and timetable tests start from them, and some then break one fact to reach an edge.
// parseTimetable changes the record it is given, so those tests look at which identifiers are left
// in it and in what order.
SessionFacts schoolFacts() {
  SessionFacts f;
  f.firstMonday = civil(2025, 9, 1);
  f.blocksPerDay = 20;
  for (int h = 8; h < 18; ++h) {
    f.endings.push_back(std::to_string(h) + "h25");
    f.endings.push_back(std::to_string(h) + "h55");
  }
  return f;
}

// The first Monday opens week 1 and the count rounds down, also before that day. 31 August is one
// day early and gives week 0, and 24 August at noon is seven and a half days early and gives -1. 5
// January is 126 days later, 18 full weeks, hence week 19. The time of day does not move a date
// into another week.
TEST(WeekNumber, CountsWeeksFromTheFirstMonday) {
  const auto monday = civil(2025, 9, 1);
  struct Case {
    CivilDateTime date;
    int week;
  } cases[] = {
      {civil(2025, 9, 1), 1},         {civil(2025, 9, 1, 23, 59), 1}, {civil(2025, 9, 7, 18, 0), 1},
      {civil(2025, 9, 8), 2},         {civil(2025, 8, 31), 0},        {civil(2025, 8, 24, 12), -1},
      {civil(2026, 1, 5, 8, 30), 19},
  };
  for (const auto& c : cases)
    EXPECT_EQ(translateToWeekNumber(c.date, monday), c.week) << formatIsoCivil(c.date);
}

// The date comes from start and only the time is taken from the endings. In the wrapping case,
// place 39 is block 19 and two blocks lead to index 20; modulo the 19 endings that take part this
// is 1, which is 8h55.
TEST(EndFromBlocks, UsesTheLastBlockOfTheDay) {
  auto facts = schoolFacts();
  const auto start = civil(2026, 1, 6, 11, 0);
  // place 27 on 20 blocks a day is block 7 of Tuesday; two blocks end on block 8: 12h25.
  EXPECT_EQ(formatCivil(endFromBlocks(start, 27, 2, facts)), "06/01/2026 12:25");
  // The last block of a day ends at the last ending.
  EXPECT_EQ(formatCivil(endFromBlocks(start, 39, 1, facts)), "06/01/2026 17:55");
  // Past the end of the list the index wraps over all endings but the last.
  EXPECT_EQ(formatCivil(endFromBlocks(start, 39, 2, facts)), "06/01/2026 08:55");
  // Without usable endings the item ends when it starts.
  facts.endings = {"10h00"};
  // With a single ending, nothing is left to wrap over once the last one is set aside, so the
  // index cannot be reduced and start is returned unchanged.
  EXPECT_EQ(endFromBlocks(start, 45, 3, facts), start);
}

// The defaults make an ordinary lesson of week 19. Kinds 0 and 3 are the ones that the planned
// lessons option hides further down.
Json lesson(const std::string& id, int position, int length, bool canceled, int week = 19,
            int kind = 1) {
  return Json{
      {"is", "lesson"},     {"id", id},     {"blockLength", length}, {"blockPosition", position},
      {"weekNumber", week}, {"kind", kind}, {"canceled", canceled}};
}

std::vector<std::string> ids(const Json& record) {
  std::vector<std::string> out;
  for (const auto& item : record["classes"]) out.push_back(item["id"]);
  return out;
}

// A canceled lesson goes when it shares at least one block of the same week with an item that is
// not canceled. In the first case the lessons cover blocks 2 to 3 and 3 to 4, and block 3 is
// enough. Canceled lessons never remove each other, and the order in the list does not matter. The
// outing has neither kind nor canceled, and a missing flag counts as not canceled.
TEST(ParseTimetable, SuperposedCanceledLessonsAreRemoved) {
  const auto facts = schoolFacts();
  struct Case {
    const char* name;
    Json classes;
    std::vector<std::string> kept;
  } cases[] = {
      {"canceled over a regular lesson",
       Json::array({lesson("a", 2, 2, true), lesson("b", 3, 2, false)}),
       {"b"}},
      {"regular first, canceled second",
       Json::array({lesson("b", 2, 2, false), lesson("a", 2, 1, true)}),
       {"b"}},
      {"two canceled lessons overlapping",
       Json::array({lesson("a", 2, 2, true), lesson("b", 2, 2, true)}),
       {"a", "b"}},
      {"canceled alone",
       Json::array({lesson("a", 2, 2, true), lesson("b", 6, 1, false)}),
       {"a", "b"}},
      {"same blocks in another week",
       Json::array({lesson("a", 2, 2, true, 19), lesson("b", 2, 2, false, 20)}),
       {"a", "b"}},
      {"two canceled over one regular",
       Json::array({lesson("a", 2, 1, true), lesson("b", 2, 1, true), lesson("c", 2, 1, false)}),
       {"c"}},
      // Block 19 is the last of day 0; an item running past it only counts up to it.
      {"no overlap across midnight",
       Json::array({lesson("a", 19, 3, true), lesson("b", 20, 1, false)}),
       {"a", "b"}},
      {"an outing counts as a regular item",
       Json::array({Json{{"is", "activity"},
                         {"id", "o"},
                         {"blockLength", 2},
                         {"blockPosition", 4},
                         {"weekNumber", 19}},
                    lesson("a", 5, 1, true)}),
       {"o"}},
  };
  for (auto& c : cases) {
    // The flag is on so that canceled lessons are not hidden as a group; whatever disappears here
    // was removed by the superposition pass.
    Json record{{"withCanceledClasses", true}, {"classes", c.classes}};
    parseTimetable(facts, record, {});
    EXPECT_EQ(ids(record), c.kept) << c.name;
  }
}

// Without PlacesParJour nothing cuts an item at the end of its day: a hostile `duree` costs no
// more than a short one, and the largest values do not overflow.
TEST(ParseTimetable, HugeDurationsWithoutBlocksPerDayAreBounded) {
  auto facts = schoolFacts();
  facts.blocksPerDay = 0;
  constexpr long long kHuge = 1'000'000'000'000'000LL;
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  // Repeats lesson() with 64-bit positions and lengths, which its int parameters could not hold.
  auto item = [](const char* id, long long position, long long length, bool canceled) {
    return Json{
        {"is", "lesson"},   {"id", id},  {"blockLength", length}, {"blockPosition", position},
        {"weekNumber", 19}, {"kind", 1}, {"canceled", canceled}};
  };
  // In the second case the canceled item covers blocks 0 to kHuge - 1 and the regular lesson
  // starts on that very last block, so they meet by one block. In the third, a and b share block
  // kMax, where adding position and length would overflow. Visiting blocks one at a time would not
  // finish on these lengths.
  struct Case {
    const char* name;
    Json classes;
    std::vector<std::string> kept;
  } cases[] = {
      {"canceled lesson far inside a huge regular item",
       Json::array({item("a", 0, kHuge, false), item("b", kHuge / 2, 1, true)}),
       {"a"}},
      {"huge canceled item under a regular lesson at its end",
       Json::array({item("a", 0, kHuge, true), item("b", kHuge - 1, 3, false)}),
       {"b"}},
      {"largest positions and lengths",
       Json::array(
           {item("a", kMax, kMax, true), item("b", kMax, 1, false), item("c", kMin, kMax, false)}),
       {"b", "c"}},
  };
  for (auto& c : cases) {
    Json record{{"withCanceledClasses", true}, {"classes", c.classes}};
    parseTimetable(facts, record, {});
    EXPECT_EQ(ids(record), c.kept) << c.name;
  }
  const auto start = civil(2026, 1, 6, 11, 0);
  // The sum of place and length has to stop at the maximum. That value leaves remainder 17 when
  // divided by the 19 endings that take part, and ending 17 is 16h55.
  EXPECT_EQ(formatCivil(endFromBlocks(start, kMax, kMax, facts)), "06/01/2026 16:55");
}

TEST(ParseTimetable, OptionsHideCanceledAndPlannedLessons) {
  const auto facts = schoolFacts();
  Json base{{"withCanceledClasses", false},
            {"classes", Json::array({lesson("c", 1, 1, true), lesson("p0", 3, 1, false, 19, 0),
                                     lesson("p3", 5, 1, false, 19, 3), lesson("r", 7, 1, false)})}};
  Json record = base;
  parseTimetable(facts, record, {});  // the record's own flag: canceled lessons hidden
  EXPECT_EQ(ids(record), (std::vector<std::string>{"p0", "p3", "r"}));
  // parseTimetable removed items from the record in place, so the second run needs a fresh copy of
  // base. This time the explicit options win over the record's false flag: the canceled lesson
  // stays and kinds 0 and 3 go.
  record = base;
  parseTimetable(facts, record, {.withCanceledClasses = true, .withPlannedClasses = false});
  EXPECT_EQ(ids(record), (std::vector<std::string>{"c", "r"}));
}

// The result is a position in the list, or nullopt. An exact label wins even when looser matches
// stand before it, then a label that contains the name ("4B1" for "4B"), then a label contained in
// the name ("4"). Case is ignored, for accented letters too, and so are spaces: "terminales2"
// finds "Terminale S 2".
TEST(FindEntityByName, PrefersExactThenContainedThenContaining) {
  const Json list =
      Json::array({Json{{"N", "1"}, {"L", "4"}}, Json{{"N", "2"}, {"L", "4B1"}},
                   Json{{"N", "3"}, {"L", "4B"}}, Json{{"N", "4"}, {"L", "Terminale S 2"}}});
  EXPECT_EQ(findEntityByName(list, "4B"), 2u);
  EXPECT_EQ(findEntityByName(list, "4b"), 2u);
  const Json noExact = Json::array({Json{{"N", "1"}, {"L", "4"}}, Json{{"N", "2"}, {"L", "4B1"}}});
  EXPECT_EQ(findEntityByName(noExact, "4B"), 1u);
  EXPECT_EQ(findEntityByName(Json::array({Json{{"L", "4"}}}), "4B"), 0u);
  EXPECT_EQ(findEntityByName(list, "terminales2"), 3u);
  EXPECT_EQ(findEntityByName(Json::array({Json{{"L", "ÉLÈVE Zoé"}}}), "élève zoé"), 0u);
  EXPECT_EQ(findEntityByName(Json::array({Json{{"L", "5A"}}}), "6B"), std::nullopt);
  EXPECT_EQ(findClassById(list, "3"), 2u);
  EXPECT_EQ(findClassById(list, "9"), std::nullopt);
}

// A known name wins over the date, and an unknown one is treated as if none had been given. 15
// July lies after every period and gives the last one ended; 15 August 2025 lies before them and
// gives the first. Only an empty list gives no period.
TEST(ResolvePeriod, NamedCurrentLastEndedOrFirst) {
  std::vector<Period> periods{{"T1", 2, "Trimestre 1", civil(2025, 9, 1), civil(2025, 11, 30)},
                              {"T2", 2, "Trimestre 2", civil(2025, 12, 1), civil(2026, 3, 8)},
                              {"T3", 2, "Trimestre 3", civil(2026, 3, 9), civil(2026, 7, 4)}};
  EXPECT_EQ(resolvePeriod(periods, "trimestre 2", civil(2026, 5, 1))->id, "T2");
  EXPECT_EQ(resolvePeriod(periods, std::nullopt, civil(2026, 5, 1))->id, "T3");
  EXPECT_EQ(resolvePeriod(periods, "Semestre 9", civil(2025, 10, 1))->id, "T1");
  EXPECT_EQ(resolvePeriod(periods, std::nullopt, civil(2026, 7, 15))->id, "T3");
  EXPECT_EQ(resolvePeriod(periods, std::nullopt, civil(2025, 8, 15))->id, "T1");
  EXPECT_EQ(resolvePeriod({}, std::nullopt, civil(2025, 8, 15)), std::nullopt);
}

// Codes must survive the round trip through both functions, or a grade entered as absent would
// later be read as something else. The label shown for a code must also be accepted as typed
// input.
TEST(GradeValues, OneMappingOfTheSpecialCodes) {
  // Entry writes the codes that reading and statistics recognise, and the other way round.
  for (auto kind : {SpecialGrade::Absent, SpecialGrade::Exempted, SpecialGrade::NotGraded,
                    SpecialGrade::NotReturned}) {
    EXPECT_EQ(specialGrade(gradeCode(kind)), kind);
    EXPECT_EQ(encodeGradeEntry(specialGradeLabel(kind)), gradeCode(kind));
  }
  EXPECT_EQ(encodeGradeEntry("nn"), "|3");
  EXPECT_EQ(encodeGradeEntry("Non noté"), "|3");
  EXPECT_EQ(encodeGradeEntry("NR"), "|5");
  EXPECT_EQ(encodeGradeEntry("non rendu"), "|5");
  EXPECT_EQ(specialGrade("|3"), SpecialGrade::NotGraded);
  EXPECT_EQ(specialGrade("|5"), SpecialGrade::NotReturned);
  EXPECT_EQ(specialGrade(" Non Rendu "), SpecialGrade::NotReturned);
}

// Typed text is trimmed and matched without regard to case. What is not a special word is sent on
// with its first dot turned into a comma, so "12.5.1" becomes "12,5.1" and is not rejected. Blank
// input becomes an empty string.
TEST(GradeValues, EntryEncoding) {
  struct Case {
    const char* typed;
    const char* sent;
  } cases[] = {{"  ABS ", "|1"}, {"absent", "|1"},     {"Dispensé", "|2"}, {"disp", "|2"},
               {"12.5", "12,5"}, {"12.5.1", "12,5.1"}, {"", ""},           {"  ", ""},
               {" 15 ", "15"},   {"n.rdu", "|5"},      {"N.Not", "|3"}};
  for (const auto& c : cases) EXPECT_EQ(encodeGradeEntry(c.typed), c.sent) << c.typed;
}

// Special codes and words must give no number, otherwise they would enter averages. This includes
// a code that has no meaning here, "|9". Reading stops after the leading number, so "15,5/20"
// gives 15.5.
TEST(GradeValues, NumericReading) {
  struct Case {
    const char* value;
    std::optional<double> number;
  } cases[] = {{"12,5", 12.5},          {"8", 8.0},
               {"", std::nullopt},      {"-", std::nullopt},
               {"|1", std::nullopt},    {"|9", std::nullopt},
               {" ABS ", std::nullopt}, {"non noté", std::nullopt},
               {"n.rdu", std::nullopt}, {"15,5/20", 15.5},
               {"abc", std::nullopt},   {"Absent", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(numericGrade(c.value), c.number) << c.value;
}

// Numbers get a comma and two decimals whichever separator was typed; text that is not a number
// comes back unchanged.
TEST(GradeValues, FormNumbers) {
  EXPECT_EQ(normalizeFormNumber("15"), "15,00");
  EXPECT_EQ(normalizeFormNumber("20"), "20,00");
  EXPECT_EQ(normalizeFormNumber("0.5"), "0,50");
  EXPECT_EQ(normalizeFormNumber("2,5"), "2,50");
  EXPECT_EQ(normalizeFormNumber("abc"), "abc");
}

// Tagged date values become text to the minute, with seconds cut and not rounded: 23:59:59 is
// written 23:59. The members cache and possessions go at the top level and inside list items
// alike, while nulls and text that merely looks like a date stay.
TEST(PlainRecord, WritesCivilDateTimesAndDropsInternalMembers) {
  Json record{{"startDate", dateTimeJson(civil(2026, 1, 5, 8, 30))},
              {"cache", Json{{"_", Json::array()}}},
              {"possessions", Json::array({1})},
              {"items", Json::array({Json{{"d", dateTimeJson(civil(2026, 12, 31, 23, 59, 59))},
                                          {"n", nullptr},
                                          {"possessions", 1},
                                          {"x", "05/01/2026"}}})}};
  Json plain = toPlainRecord(record);
  EXPECT_EQ(plain, Json::parse(R"({"startDate":"05/01/2026 08:30",
    "items":[{"d":"31/12/2026 23:59","n":null,"x":"05/01/2026"}]})"));
  // Member order survives the conversion.
  EXPECT_EQ(plain.begin().key(), "startDate");
}

// Values beyond the integer range give the fallback instead of a converted number. A fraction is
// cut, 2.9 to 2, and a number written as text is not parsed, though textOr still returns it.
TEST(MemberReaders, HostileNumbersAreNoIntegers) {
  const Json reply =
      Json::parse(R"({"a": 1e300, "b": -1e300, "c": 18446744073709551615, "d": 2.9, "e": "7"})");
  EXPECT_EQ(intOr(reply, "a", -1), -1);
  EXPECT_EQ(intOr(reply, "b", -1), -1);
  EXPECT_EQ(intOr(reply, "c", -1), -1);
  EXPECT_EQ(intOr(reply, "d", -1), 2);
  EXPECT_EQ(intOr(reply, "e", -1), -1);
  EXPECT_EQ(textOr(reply, "e"), "7");
}

// Only the tagged form made by dateTimeJson is read back as a date; plain text and plain numbers
// are refused, whatever they look like. A moment before 1970 survives the round trip. parseIsoDay
// refuses 30 February instead of moving it into March.
TEST(DateTimeValues, CannotBeConfusedWithPronoteValues) {
  EXPECT_FALSE(asDateTime(Json("05/01/2026 08:30")));
  EXPECT_FALSE(asDateTime(Json(1767601800)));
  EXPECT_EQ(asDateTime(dateTimeJson(civil(1969, 12, 31, 23))), civil(1969, 12, 31, 23));
  EXPECT_EQ(parseIsoDay("2026-03-09"), civil(2026, 3, 9));
  EXPECT_EQ(parseIsoDay("2026-02-30"), std::nullopt);
  EXPECT_EQ(parseIsoDay("9/3/2026"), std::nullopt);
}

}  // namespace
}  // namespace kavel::services
