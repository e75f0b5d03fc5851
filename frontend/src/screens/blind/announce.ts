/** What is played and said after a move, and the other sentences of the mode. */
import type { AudioCue } from "../../ui/audioCues";
import { hasBelow, sectionOf, type MenuNode } from "./menu/types";

export type MoveKind = "next" | "prev" | "enter" | "back";

export const SPOKEN = {
  start: "Mode exploration.",
  noChildren: "Pas de sous-éléments.",
  atTop: "Vous êtes au niveau principal.",
  nothing: "Aucun élément.",
  noDetails: "Pas de détails disponibles.",
  nothingToSpell: "Rien à épeler.",
  nothingSelected: "Aucun élément sélectionné.",
  confirmLogout: "Appuyez à nouveau sur déconnexion pour confirmer.",
  touchLayoutHelp:
    "En mode exploration, balayez l'écran à gauche ou à droite pour naviguer entre les éléments. Le bouton OK occupe la partie supérieure de l'écran. Le bouton Retour occupe la partie centrale. En bas, il y a deux boutons : Aide et Déconnexion.",
  buttonLayoutHelp:
    "En mode exploration, l'interface se divise en sept boutons. En haut, les deux boutons sont précédent et suivant. Au milieu, on a RETOUR et OK. En bas, il y a deux boutons : Aide et Déconnexion.",
} as const;

export interface Announcement {
  cue: AudioCue;
  text: string;
}

/** The cue and the sentence of a move that led to `node` (null: nothing happened). */
export function announceMove(how: MoveKind, node: MenuNode | null, levelName: string): Announcement {
  if (!node) {
    return { cue: "error", text: how === "enter" ? SPOKEN.noChildren : how === "back" ? SPOKEN.atTop : SPOKEN.nothing };
  }
  const parts = [
    ...(how === "enter" || how === "back" ? [levelName] : []),
    node.label,
    ...(!hasBelow(node) && node.detail ? [node.detail] : []),
  ];
  return { cue: how, text: parts.join(". ") + "." };
}

/** What the help needs to know of the walk. */
export interface HelpContext {
  depth: number;
  total: number;
  breadcrumb: string;
  position: string;
  firstOfLevel: MenuNode | null;
  current: MenuNode | null;
}

export function contextualHelp(nav: HelpContext): string {
  const sentences =
    nav.depth <= 1
      ? [
          "Mode exploration.",
          "Vous êtes au niveau principal.",
          `${nav.total} sections disponibles.`,
          "Flèches gauche et droite pour naviguer.",
          "Entrée pour ouvrir.",
          "Échap pour revenir.",
          `Touches 1 à ${Math.min(nav.total, 9)} pour sauter directement.`,
          "Espace pour les détails.",
          "E pour épeler.",
        ]
      : [
          `Vous êtes dans ${nav.breadcrumb}.`,
          `Élément ${nav.position}.`,
          "Flèches pour parcourir.",
          "Entrée pour ouvrir.",
          "Échap pour remonter.",
          "Espace pour les détails.",
        ];
  const section = nav.firstOfLevel ? sectionOf(nav.firstOfLevel) : "";
  if (section === "edt" || section === "cahier") sentences.push("Plus et Moins pour changer de semaine.");
  if (nav.depth > 1 && !hasBelow(nav.current)) sentences.push("Cet élément n'a pas de sous-éléments.");
  return sentences.join(" ");
}

/** The status line's week mark: "" for the current week, else " (sem. +1)" or " (sem. -2)". */
export const weekMark = (offset: number): string => (offset === 0 ? "" : ` (sem. ${offset > 0 ? "+" : ""}${offset})`);
