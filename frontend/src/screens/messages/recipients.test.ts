import { describe, expect, it } from "vitest";
import { classNames, firstTab, recipientDetails, shownTabs, toggleRecipient, visibleRecipients } from "./recipients";
import type { Recipient } from "../../core/records/messaging";

const student = (id: string, name: string, className: string): Recipient => ({ id, name, kind: 4, className, isPrincipal: false, subjects: [] });
const teacher = (id: string, name: string): Recipient => ({ id, name, kind: 3, isPrincipal: false, subjects: [] });
const students = [
  student("4#E12", "PETIT Hugo", "4B1"),
  student("4#E01", "ALBERT Zoé", "4B"),
  student("4#E21", "ROUX Emma", "3A"),
  student("4#E02", "BERNARD Lucas", "4B"),
  student("4#E03", "Émile ÉTIENNE", "4B"),
];

describe("tabs", () => {
  it.each([
    ["only the kinds that have people", { 3: [students[0]], 34: [students[1]] }, [3, 34]],
    ["no tab bar needed with teachers only", { 3: [students[0]], 4: [], 34: [] }, [3]],
    ["all three when every list is empty", { 3: [], 4: [], 34: [] }, [3, 4, 34]],
  ])("%s", (_name, lists, expected) => expect(shownTabs(lists)).toEqual(expected));

  it("starts on the preferred tab when shown, else the first", () => {
    expect(firstTab([3, 4, 34])).toBe(3);
    expect(firstTab([3, 4, 34], 4)).toBe(4);
    expect(firstTab([4, 34], 3)).toBe(4);
  });
});

describe("visibleRecipients", () => {
  const names = (list: Recipient[]) => list.map((r) => r.name);
  it("sorts students by name in French order", () => {
    expect(names(visibleRecipients(students, 4, "", ""))).toEqual(["ALBERT Zoé", "BERNARD Lucas", "Émile ÉTIENNE", "PETIT Hugo", "ROUX Emma"]);
  });
  it("shows only the chosen class, sorted", () => {
    expect(names(visibleRecipients(students, 4, "", "4B"))).toEqual(["ALBERT Zoé", "BERNARD Lucas", "Émile ÉTIENNE"]);
  });
  it("searches the name or the class, lower case, untrimmed", () => {
    expect(names(visibleRecipients(students, 4, "3a", ""))).toEqual(["ROUX Emma"]);
    expect(names(visibleRecipients(students, 4, "hugo ", ""))).toEqual([]);
    expect(names(visibleRecipients(students, 4, "  ", "")).length).toBe(5);
  });
  it("combines the search and the class", () => {
    expect(names(visibleRecipients(students, 4, "ber", "4B"))).toEqual(["ALBERT Zoé", "BERNARD Lucas"]);
  });
  it("keeps the order of other kinds", () => {
    const teachers = [teacher("2", "PETIT Marc"), teacher("1", "DURAND Anne")];
    expect(names(visibleRecipients(teachers, 3, "", ""))).toEqual(["PETIT Marc", "DURAND Anne"]);
  });
  it("lists the distinct classes in French order", () => {
    expect(classNames(students)).toEqual(["3A", "4B", "4B1"]);
  });
});

describe("selection", () => {
  it("toggles by kind and identifier", () => {
    const namesake = teacher("4#E01", "Homonyme");
    let selected = toggleRecipient([], students[1]);
    selected = toggleRecipient(selected, namesake);
    expect(selected).toHaveLength(2);
    selected = toggleRecipient(selected, { ...students[1] });
    expect(selected).toEqual([namesake]);
  });
  it("describes the subjects and the function", () => {
    expect(
      recipientDetails({
        subjects: [
          { id: "a", name: "FRANCAIS", sub: [] },
          { id: "b", name: "LATIN", sub: [] },
        ],
        function: { id: "f", name: "Professeur principal" },
      }),
    ).toBe("FRANCAIS, LATIN — Professeur principal");
  });
});
