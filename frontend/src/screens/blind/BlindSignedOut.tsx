/**
 * "/blind" with nobody signed in. The spoken profile selector takes this place; until then the
 * teacher is offered the way back to the standard interface, by voice and by one large button.
 */
import { useEffect } from "react";
import type { Speaker } from "./speech/speaker";

const NO_SESSION = "Aucun profil connecté. Cliquez n'importe où pour revenir au mode standard.";

export function BlindSignedOut({ speaker, onLeave }: { speaker: Speaker; onLeave: () => void }) {
  useEffect(() => {
    const timer = setTimeout(() => speaker.speak(NO_SESSION), 400);
    return () => clearTimeout(timer);
  }, [speaker]);
  return (
    <button
      type="button"
      onClick={onLeave}
      className="flex h-full w-full flex-col items-center justify-center gap-4 p-8 text-center focus-visible:outline-4 focus-visible:outline-offset-[-8px] focus-visible:outline-amber-300"
    >
      <span className="text-4xl font-bold text-white">Aucun profil connecté</span>
      <span className="text-2xl text-slate-200">Cliquez n'importe où pour revenir au mode standard</span>
    </button>
  );
}
