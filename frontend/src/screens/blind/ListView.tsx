/**
 * The list view of wide windows: where the walk stands, the items of the current level numbered
 * from 1 (60% of the width), the selected item's detail (40%), and the keys.
 */
import { useEffect, useRef } from "react";
import { weekMark } from "./announce";
import { hasBelow } from "./menu/types";
import type { BlindNavigator } from "./navigator";
import type { ExplorerActions } from "./useExplorerActions";

const KEYS_HELP = [
  "←/→ Naviguer",
  "Entrée Ouvrir",
  "Échap Retour",
  "1-9 Sauter",
  "Espace Détails",
  "E Épeler",
  "R Répéter",
  "? Aide",
  "+/- Semaine",
].join(" \u00a0 ");

export function ListView({ nav, actions, onLogout }: { nav: BlindNavigator; actions: ExplorerActions; onLogout: () => void }) {
  const level = nav.levels[nav.levels.length - 1];
  const current = nav.current;
  const list = useRef<HTMLUListElement>(null);
  const selectedIndex = level?.index ?? -1;

  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: "nearest" });
  }, [selectedIndex, level]);

  useEffect(() => {
    list.current?.focus();
  }, []);

  const heading = nav.loading ? "Chargement..." : nav.depth > 0 ? nav.breadcrumb : "Exploration";
  const detail = !current
    ? "Sélectionnez un élément."
    : current.detail || (hasBelow(current) ? "Appuyez sur Entrée pour entrer, Espace pour les détails." : "Pas de détails supplémentaires.");

  return (
    <div className="flex h-full flex-col" data-blind-view="list">
      <header className="flex flex-wrap items-baseline gap-x-6 gap-y-1 border-b border-slate-700 px-6 py-4">
        <p className="text-xl font-bold text-white" data-blind-breadcrumb="">
          {heading}
        </p>
        <p className="text-lg text-slate-200" data-blind-position="">
          {nav.position}
          {weekMark(nav.weekOffset)}
        </p>
        {actions.search && <p className="text-lg text-amber-200">Recherche : {actions.search}</p>}
      </header>
      <div className="flex min-h-0 flex-1">
        <ul
          ref={list}
          role="listbox"
          aria-label={nav.getLevelName()}
          aria-activedescendant={current ? "blind-item-" + selectedIndex : undefined}
          tabIndex={0}
          className="w-3/5 overflow-y-auto border-r border-slate-700 p-2 focus:outline-none focus-visible:ring-4 focus-visible:ring-amber-300 focus-visible:ring-inset"
        >
          {level?.nodes.map((node, index) => {
            const selected = index === selectedIndex;
            return (
              <li
                key={node.id + ":" + index}
                id={"blind-item-" + index}
                role="option"
                aria-selected={selected}
                data-node-id={node.id}
                onClick={() => actions.openAt(index)}
                className={`flex cursor-pointer items-baseline gap-3 rounded-lg px-4 py-3 text-lg ${
                  selected ? "bg-amber-300 font-semibold text-slate-950" : "text-slate-100 hover:bg-slate-800"
                }`}
              >
                <span className={`w-8 shrink-0 text-right tabular-nums ${selected ? "text-slate-900" : "text-slate-300"}`}>{index + 1}</span>
                <span className="flex-1">{node.label}</span>
                {hasBelow(node) && (
                  <span aria-hidden="true" className="shrink-0">
                    ›
                  </span>
                )}
              </li>
            );
          })}
        </ul>
        <section aria-label="Détails" className="w-2/5 overflow-y-auto p-6 text-lg leading-relaxed text-slate-100" data-blind-detail="">
          {detail}
        </section>
      </div>
      <footer className="flex flex-wrap items-center gap-4 border-t border-slate-700 px-6 py-3">
        <p className="flex-1 text-base text-slate-200">{KEYS_HELP}</p>
        <button type="button" onClick={actions.help} className="rounded-lg bg-slate-700 px-5 py-2 text-lg font-semibold text-white hover:bg-slate-600 focus-visible:outline-4 focus-visible:outline-amber-300">
          Aide
        </button>
        <button type="button" onClick={onLogout} className="rounded-lg bg-red-700 px-5 py-2 text-lg font-semibold text-white hover:bg-red-600 focus-visible:outline-4 focus-visible:outline-amber-300">
          Déconnexion
        </button>
      </footer>
    </div>
  );
}
