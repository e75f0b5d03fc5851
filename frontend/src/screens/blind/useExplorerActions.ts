/**
 * What each key, button and swipe does in the started mode: the move on the navigator, its cue
 * and its sentence. One function per action, shared by the keyboard, the pad and the list.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { playCue } from "../../ui/audioCues";
import { announceMove, contextualHelp, SPOKEN, type MoveKind } from "./announce";
import type { KeyAction } from "./keys";
import type { MenuNode } from "./menu/types";
import type { BlindNavigator } from "./navigator";
import type { Speaker } from "./speech/speaker";
import { TypeAhead } from "./typeahead";

export interface ExplorerActions {
  run(action: KeyAction): void;
  /** Selects the item at `index` and opens it (a click in the list). */
  openAt(index: number): void;
  help(): void;
  /** The type-ahead text being typed. */
  search: string;
}

export function useExplorerActions(nav: BlindNavigator, speaker: Speaker): ExplorerActions {
  const [search, setSearch] = useState("");

  const announce = useCallback(
    (how: MoveKind, node: MenuNode | null) => {
      const { cue, text } = announceMove(how, node, nav.getLevelName());
      playCue(cue);
      speaker.speak(text);
    },
    [nav, speaker],
  );

  const typeAhead = useMemo(() => new TypeAhead((text) => announce("next", nav.search(text)), setSearch), [nav, announce]);
  const typeAheadRef = useRef(typeAhead);
  typeAheadRef.current = typeAhead;
  useEffect(() => () => typeAhead.clear(), [typeAhead]);

  const help = useCallback(() => speaker.speak(contextualHelp(nav)), [nav, speaker]);

  const run = useCallback(
    (action: KeyAction) => {
      if (action.kind === "type") {
        typeAheadRef.current.add(action.char);
        return;
      }
      typeAheadRef.current.clear();
      const current = nav.current;
      switch (action.kind) {
        case "jump":
          if (action.index < nav.total) announce("next", nav.jumpToIndex(action.index));
          return;
        case "prev":
          announce("prev", nav.moveLeft());
          return;
        case "next":
          announce("next", nav.moveRight());
          return;
        case "enter":
          void nav.moveDown().then((node) => announce("enter", node));
          return;
        case "back":
          announce("back", nav.moveUp());
          return;
        case "details":
          speaker.speak(current?.detail || SPOKEN.noDetails);
          return;
        case "first":
          announce("prev", nav.jumpToIndex(0));
          return;
        case "last":
          announce("next", nav.jumpToIndex(nav.total - 1));
          return;
        case "nextWeek":
          void nav.nextWeek().then((node) => announce("enter", node));
          return;
        case "prevWeek":
          void nav.prevWeek().then((node) => announce("enter", node));
          return;
        case "spell": {
          const text = current?.spellable || current?.label;
          if (text) void speaker.spell(text);
          else speaker.speak(SPOKEN.nothingToSpell);
          return;
        }
        case "help":
          help();
          return;
        case "repeat":
          speaker.speak(current ? current.label : SPOKEN.nothingSelected);
          return;
        case "reserved":
          return;
      }
    },
    [nav, speaker, announce, help],
  );

  const openAt = useCallback(
    (index: number) => {
      typeAheadRef.current.clear();
      nav.jumpToIndex(index);
      void nav.moveDown().then((node) => announce("enter", node));
    },
    [nav, announce],
  );

  return { run, openAt, help, search };
}
