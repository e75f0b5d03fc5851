import { describe, expect, it, vi } from "vitest";
import { announceMove, contextualHelp, weekMark } from "./announce";
import type { MenuNode } from "./menu/types";
import { BlindNavigator, foldForSearch } from "./navigator";

const leaf = (id: string, label: string, detail?: string): MenuNode => ({ id, label, detail });

function tree(weekOffset: number, failing = false): MenuNode[] {
  return [
    {
      id: "edt",
      label: "Emploi du temps",
      loader: async () => {
        if (failing) throw new Error("offline");
        return [
          { id: "edt-a", label: `lundi, semaine ${weekOffset}`, children: [leaf("edt-a-0", "8h à 9h, Mathématiques", "Professeur: M. X")] },
          leaf("edt-b", "mardi, aucun cours"),
        ];
      },
    },
    { id: "notes", label: "Notes", loader: async () => [] },
    { id: "bulletins", label: "Bulletins", children: [] },
    { id: "messages", label: "Messages" },
    { id: "cahier", label: "Cahier de textes" },
  ];
}

describe("navigator", () => {
  it("starts on the first section and wraps at both ends", () => {
    const nav = new BlindNavigator(tree);
    expect(nav.init()?.label).toBe("Emploi du temps");
    expect(nav.getLevelName()).toBe("Menu principal");
    expect(nav.moveLeft()?.label).toBe("Cahier de textes");
    expect(nav.moveRight()?.label).toBe("Emploi du temps");
    expect(nav.position).toBe("1/5");
    expect(nav.moveUp()).toBeNull();
  });

  it("opens a loader once, walks down and back with the level name and the breadcrumb", async () => {
    const build = vi.fn(tree);
    const nav = new BlindNavigator(build);
    nav.init();
    const root = nav.levels[0].nodes[0];
    const loader = vi.spyOn(root, "loader" as never);
    expect((await nav.moveDown())?.label).toBe("lundi, semaine 0");
    expect(nav.getLevelName()).toBe("Emploi du temps");
    expect((await nav.moveDown())?.label).toBe("8h à 9h, Mathématiques");
    expect(nav.breadcrumb).toBe("Menu principal › Emploi du temps › lundi, semaine 0");
    expect(nav.canGoBack).toBe(true);
    expect(nav.moveUp()?.label).toBe("lundi, semaine 0");
    expect(nav.moveUp()?.label).toBe("Emploi du temps");
    expect(root.loader).toBeUndefined();
    await nav.moveDown();
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it("treats an empty or failed loader as nothing below, and keeps the levels", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const nav = new BlindNavigator((offset) => tree(offset, true));
    nav.init();
    expect(await nav.moveDown()).toBeNull();
    expect(error).toHaveBeenCalledWith("[useBlindNav] loader error:", expect.any(Error));
    expect(nav.depth).toBe(1);
    nav.jumpToIndex(1);
    expect(await nav.moveDown()).toBeNull();
    nav.jumpToIndex(2);
    expect(await nav.moveDown()).toBeNull();
    expect(nav.loading).toBe(false);
  });

  it("clamps jumps, finds sections, and searches without case or accents", () => {
    const nav = new BlindNavigator(tree);
    nav.init();
    expect(nav.jumpToIndex(99)?.label).toBe("Cahier de textes");
    expect(nav.jumpToSection("messages")?.label).toBe("Messages");
    expect(nav.search("CAHIER")?.label).toBe("Cahier de textes");
    expect(nav.search("zz")).toBeNull();
    expect(foldForSearch("Élève Mathématiques")).toBe("eleve mathematiques");
  });

  it("changes the week and opens the section again; a failure stays on the section", async () => {
    let failing = false;
    const nav = new BlindNavigator((offset) => tree(offset, failing));
    nav.init();
    expect((await nav.nextWeek())?.label).toBe("lundi, semaine 1");
    expect(nav.depth).toBe(2);
    expect(weekMark(nav.weekOffset)).toBe(" (sem. +1)");
    expect((await nav.prevWeek())?.label).toBe("lundi, semaine 0");
    vi.spyOn(console, "error").mockImplementation(() => {});
    failing = true;
    expect((await nav.prevWeek())?.label).toBe("Emploi du temps");
    expect(nav.depth).toBe(1);
    expect(weekMark(nav.weekOffset)).toBe(" (sem. -1)");
    nav.jumpToIndex(4);
    expect((await nav.nextWeek())?.label).toBe("Cahier de textes");
  });
});

describe("what is said", () => {
  it("says the level name on entering and going back, the detail of a leaf", async () => {
    const nav = new BlindNavigator(tree);
    nav.init();
    expect(announceMove("next", nav.moveRight(), nav.getLevelName())).toEqual({ cue: "next", text: "Notes." });
    nav.jumpToIndex(0);
    expect(announceMove("enter", await nav.moveDown(), nav.getLevelName())).toEqual({ cue: "enter", text: "Emploi du temps. lundi, semaine 0." });
    expect(announceMove("enter", await nav.moveDown(), nav.getLevelName()).text).toBe("lundi, semaine 0. 8h à 9h, Mathématiques. Professeur: M. X.");
    nav.moveUp();
    expect(announceMove("back", nav.moveUp(), nav.getLevelName())).toEqual({ cue: "back", text: "Menu principal. Emploi du temps." });
  });

  it.each([
    ["enter", "Pas de sous-éléments."],
    ["back", "Vous êtes au niveau principal."],
    ["next", "Aucun élément."],
    ["prev", "Aucun élément."],
  ] as const)("nothing after %s: the error cue and %s", (how, text) => {
    expect(announceMove(how, null, "Menu principal")).toEqual({ cue: "error", text });
  });

  it("gives the help of the top level and of a deeper level", async () => {
    const nav = new BlindNavigator(tree);
    nav.init();
    expect(contextualHelp(nav)).toBe(
      "Mode exploration. Vous êtes au niveau principal. 5 sections disponibles. Flèches gauche et droite pour naviguer. Entrée pour ouvrir. Échap pour revenir. Touches 1 à 5 pour sauter directement. Espace pour les détails. E pour épeler. Plus et Moins pour changer de semaine.",
    );
    await nav.moveDown();
    nav.moveRight();
    expect(contextualHelp(nav)).toBe(
      "Vous êtes dans Menu principal › Emploi du temps. Élément 2/2. Flèches pour parcourir. Entrée pour ouvrir. Échap pour remonter. Espace pour les détails. Plus et Moins pour changer de semaine. Cet élément n'a pas de sous-éléments.",
    );
    nav.moveUp();
    nav.jumpToIndex(3);
    await nav.moveDown();
    expect(contextualHelp(nav)).toContain("Touches 1 à 5");
  });
});
