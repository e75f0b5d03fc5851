// The iCalendar export, read back with libical.
#include "services/ics.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include "common/error.h"

namespace kavel::services {
namespace {

// Exports a week with timetableToIcs and hands the text to libical, so the checks bear on what a
// calendar program would read and not on the exact bytes. Line endings and line lengths are the
// exception: they are measured on the raw text, since the parser hides them. The parsed tree
// belongs to the test, which frees it once its checks are done.
TEST(IcsExport, OneEventPerLessonReadableByACalendarParser) {
  // The three entries differ on purpose: L1 has separators, accents and a line break to escape, L2
  // is canceled and has no room, O1 has a title too long for one line.
  const Json week = Json::parse(R"({"classes": [
    {"is": "lesson", "id": "L1", "startDate": "05/01/2026 08:00", "endDate": "05/01/2026 08:55",
     "subject": {"id": "M1", "name": "MATHÉMATIQUES, algèbre; géométrie"}, "classrooms": ["S101", "S102"],
     "groupNames": ["4B"], "teacherNames": ["M. Martin"], "canceled": false,
     "notes": "Apporter la calculatrice\net le cahier"},
    {"is": "lesson", "id": "L2", "startDate": "06/01/2026 11:30", "endDate": "06/01/2026 12:30",
     "subject": {"id": "M2", "name": "SVT"}, "canceled": true, "status": "Prof. absent"},
    {"is": "activity", "id": "O1", "startDate": "07/01/2026 08:00", "endDate": "07/01/2026 12:00",
     "title": "Sortie au musée des Beaux-Arts de la ville, avec pique-nique et visite guidée des collections permanentes"}]})");
  const std::string text = timetableToIcs(week, "20260101T000000Z");
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  // iCalendar limits a line to 75 octets without its CRLF. The offsets count bytes, so an accented
  // letter in UTF-8 weighs two.
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    EXPECT_LE(end - start, 75u);

  icalcomponent* calendar = icalparser_parse_string(text.c_str());
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
  std::vector<icalcomponent*> events;
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
    events.push_back(e);
  // An assertion that stops the test, because the checks below index events 0 to 2.
  ASSERT_EQ(events.size(), 3u);

  icaltimetype start = icalcomponent_get_dtstart(events[0]);
  EXPECT_EQ(start.year, 2026);
  EXPECT_EQ(start.month, 1);
  EXPECT_EQ(start.day, 5);
  EXPECT_EQ(start.hour, 8);
  EXPECT_EQ(start.minute, 0);
  EXPECT_EQ(start.zone, nullptr);  // floating: the school's wall-clock time
  // The comma and semicolon are special in iCalendar text; getting them back unchanged shows that
  // they were escaped.
  EXPECT_STREQ(icalcomponent_get_summary(events[0]), "MATHÉMATIQUES, algèbre; géométrie");
  EXPECT_STREQ(icalcomponent_get_location(events[0]), "S101, S102");
  // Groups, teachers and notes are joined in this order, one per line, and the break inside the
  // notes survives.
  EXPECT_STREQ(icalcomponent_get_description(events[0]),
               "4B\nM. Martin\nApporter la calculatrice\net le cahier");
  EXPECT_EQ(icalcomponent_get_status(events[0]), ICAL_STATUS_CONFIRMED);
  EXPECT_EQ(icalcomponent_get_status(events[1]), ICAL_STATUS_CANCELLED);
  EXPECT_EQ(icalcomponent_get_dtend(events[1]).minute, 30);
  // Folding must be undone without losing or adding a character at the joins.
  EXPECT_STREQ(icalcomponent_get_summary(events[2]),
               "Sortie au musée des Beaux-Arts de la ville, avec pique-nique et visite guidée des "
               "collections permanentes");
  EXPECT_STRNE(icalcomponent_get_uid(events[0]), icalcomponent_get_uid(events[1]));
  // Frees the events along with their parent, so the pointers in the vector are dead from here on.
  icalcomponent_free(calendar);
}

TEST(IcsExport, UnreadableDatesFail) {
  // Here the week is a bare array, and its day is in ISO form where the other test uses 05/01/2026
  // 08:00.
  EXPECT_THROW(timetableToIcs(Json::parse(R"([{"id": "L1", "startDate": "2026-01-05"}])"),
                              "20260101T000000Z"),
               Error);
  // A week without lessons still has to give a calendar that parses.
  const std::string empty = timetableToIcs(Json::parse(R"({"classes": []})"), "20260101T000000Z");
  icalcomponent* calendar = icalparser_parse_string(empty.c_str());
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), 0);
  icalcomponent_free(calendar);
}

}  // namespace
}  // namespace kavel::services
