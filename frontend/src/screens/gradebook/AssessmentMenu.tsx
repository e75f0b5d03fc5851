/**
 * The menu of an assessment's header (browser build): "Modifier", "Statistiques" and
 * "Supprimer", which asks for confirmation first. Placed like the entity menu; closed by a
 * press outside, Escape or a scroll.
 */
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { placeMenu } from "../../ui/entityMenu";

const ITEM = "flex w-full items-center gap-2 px-3 py-2 text-left text-sm hover:bg-slate-100 disabled:opacity-50";

export function AssessmentMenu({
  anchor,
  onEdit,
  onStats,
  onDelete,
  onClose,
}: {
  anchor: HTMLElement;
  onEdit: () => void;
  onStats: () => void;
  /** Resolves when deleted; a rejection keeps the menu open. */
  onDelete: () => Promise<void>;
  onClose: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });
  const [place, setPlace] = useState(() => placeMenu(anchor.getBoundingClientRect(), { width: 220, height: 150 }, viewport()));
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);

  useLayoutEffect(() => {
    const b = box.current!.getBoundingClientRect();
    setPlace(placeMenu(anchor.getBoundingClientRect(), { width: b.width, height: b.height }, viewport()));
  }, [anchor, confirming]);

  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node) && !anchor.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    const onScroll = (e: Event) => !box.current?.contains(e.target as Node) && onClose();
    document.addEventListener("pointerdown", onPress);
    document.addEventListener("keydown", onKey);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("pointerdown", onPress);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [anchor, onClose]);

  const remove = async () => {
    setDeleting(true);
    try {
      await onDelete();
    } catch {
      setDeleting(false);
    }
  };

  return createPortal(
    <div ref={box} role="menu" className="fixed z-[950] w-[220px] rounded-xl border border-slate-200 bg-white py-1 shadow-lg" style={place}>
      {confirming ? (
        <div className="px-3 py-2 text-sm">
          <p className="font-semibold text-slate-900">Supprimer ce devoir ?</p>
          <p className="mb-2 text-slate-500">Cette action est irréversible.</p>
          <button type="button" disabled={deleting} onClick={remove} className="mb-1 w-full rounded-lg bg-red-600 px-3 py-1.5 font-semibold text-white hover:bg-red-700 disabled:opacity-60">
            {deleting ? "Suppression…" : "Confirmer la suppression"}
          </button>
          <button type="button" disabled={deleting} onClick={() => setConfirming(false)} className="w-full rounded-lg px-3 py-1.5 text-slate-700 hover:bg-slate-100">
            Annuler
          </button>
        </div>
      ) : (
        <>
          <button type="button" role="menuitem" className={ITEM} onClick={onEdit}>
            Modifier
          </button>
          <button type="button" role="menuitem" className={ITEM} onClick={onStats}>
            Statistiques
          </button>
          <div className="my-1 border-t border-slate-100" role="separator" />
          <button type="button" role="menuitem" className={ITEM + " text-red-600"} onClick={() => setConfirming(true)}>
            Supprimer
          </button>
        </>
      )}
    </div>,
    document.body,
  );
}
