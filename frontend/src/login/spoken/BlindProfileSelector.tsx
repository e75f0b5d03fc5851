/**
 * The spoken profile selector: how a non-sighted teacher reconnects alone on "/blind" when
 * nobody is signed in. Profiles are chosen by swiping (or the arrow keys), the code is said
 * while holding the upper button (or typed, where dictation cannot work), tried against the
 * profile's ENT automation data with the login page's lockout, and a right code reconnects the
 * profile with its saved token. The lower third leads back to the standard interface, says the
 * help and removes a profile.
 *
 * Everything it says goes through `speak`. It fills the route's page (which holds the heading
 * and the mirror of what is said).
 */
import { useCallback, useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import type { Profile } from "../../core/storage";
import { SwipeContainer } from "../../ui/SwipeContainer";
import { isCancellation, pageDictation, type CodeDictation, type CodeTranscriber } from "./codeDictation";
import {
  BACK_TO_STANDARD_HINT,
  confirmRemovalSentence,
  CONNECTING_TEXT,
  HELP_SENTENCE,
  HOLD_LABEL,
  holdButtonName,
  introSentence,
  LISTENING_LABEL,
  MICROPHONE_SENTENCE,
  NO_CODE_SENTENCE,
  NO_PROFILE_TITLE,
  positionSentence,
  RECONNECTION_FAILED_SENTENCE,
  REMOVED_SENTENCE,
  statusStrip,
  TRANSCRIPTION_FAILED_SENTENCE,
  TYPE_CODE_SENTENCE,
  TYPE_LABEL,
} from "./sentences";
import { CODE_DIGITS, outcomeSentence, tryCode } from "./unlock";

export const INTRO_DELAY_MS = 400;

export interface BlindProfileSelectorProps {
  profiles: Profile[];
  activeProfileId: string | null;
  /** Makes the profile the active one, reconnecting it with its token (auth context). */
  switchProfile: (id: string) => Promise<void>;
  removeProfile: (id: string) => Promise<void>;
  /** Back to the standard interface. */
  onLeave: () => void;
  /** Says the text, replacing whatever is being said. */
  speak: (text: string, onEnd?: () => void, onStart?: () => void) => void;
  stopSpeaking: () => void;
  dictation?: CodeDictation;
}

const initialIndex = (profiles: Profile[], activeId: string | null) =>
  Math.max(0, profiles.findIndex((p) => p.id === activeId));

export function BlindProfileSelector({
  profiles,
  activeProfileId,
  switchProfile,
  removeProfile,
  onLeave,
  speak,
  stopSpeaking,
  dictation: givenDictation,
}: BlindProfileSelectorProps) {
  const dictation = useRef(givenDictation ?? pageDictation()).current;
  // Typing until the machine is known to have a microphone.
  const [canDictate, setCanDictate] = useState(false);
  const [index, setIndex] = useState(() => initialIndex(profiles, activeProfileId));
  const [removalArmed, setRemovalArmed] = useState(false);
  const [listening, setListening] = useState(false);
  const [connecting, setConnecting] = useState(false);
  const [checking, setChecking] = useState(false);
  const [typing, setTyping] = useState(false);
  const [typed, setTyped] = useState("");
  /** The running transcriber and whether its microphone opened. */
  const recording = useRef<{ running: CodeTranscriber; started: Promise<boolean> } | null>(null);
  const codeField = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);

  const count = profiles.length;
  const selected = count > 0 ? profiles[Math.min(index, count - 1)] : undefined;

  const introTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The route may hand a new function on each render; the selector keeps one `say`.
  const speakRef = useRef(speak);
  speakRef.current = speak;
  const say = useCallback((text: string, onEnd?: () => void) => {
    if (!mounted.current) return;
    // A teacher who acts before the introduction does not hear it afterwards.
    clearTimeout(introTimer.current);
    speakRef.current(text, onEnd);
  }, []);

  useEffect(() => {
    if (!dictation.available) return;
    dictation.microphone().then(
      (present) => mounted.current && setCanDictate(present),
      () => undefined,
    );
  }, [dictation]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      recording.current?.running.cancel();
      recording.current = null;
    };
  }, []);

  // A shortened list (a removal) keeps the selection inside it.
  useEffect(() => {
    if (count > 0 && index > count - 1) setIndex(count - 1);
  }, [count, index]);

  // The first sentence, once the selector has been shown for a moment.
  const introProfiles = useRef(profiles);
  useEffect(() => {
    introTimer.current = setTimeout(() => say(introSentence(introProfiles.current)), INTRO_DELAY_MS);
    return () => clearTimeout(introTimer.current);
  }, [say]);

  const move = (step: 1 | -1) => {
    if (count < 2 || connecting) return;
    const next = (Math.min(index, count - 1) + step + count) % count;
    setIndex(next);
    setRemovalArmed(false);
    setTyping(false);
    setTyped("");
    say(positionSentence(profiles[next].name, next, count));
  };

  /** The code is tried; the outcome is said; a right one reconnects the profile. */
  const submitDigits = async (profile: Profile, digits: string) => {
    setChecking(true);
    const outcome = await tryCode(profile, digits).finally(() => {
      if (mounted.current) setChecking(false);
    });
    if (!mounted.current) return;
    say(outcomeSentence(outcome));
    if (outcome.kind !== "correct") return;
    setTyping(false);
    setConnecting(true);
    try {
      await switchProfile(profile.id);
    } catch (error) {
      console.warn("[BlindProfileSelector] Reconnection failed:", error instanceof Error ? error.name : "Error");
      if (!mounted.current) return;
      setConnecting(false);
      say(RECONNECTION_FAILED_SENTENCE);
    }
  };

  // ---- the upper button ----------------------------------------------------------------------

  /** The keyboard's way in: a code field, focused. */
  const openTyping = () => {
    setTyping(true);
    setTyped("");
    requestAnimationFrame(() => codeField.current?.focus());
  };

  const press = async () => {
    if (connecting || checking || !selected) return;
    setRemovalArmed(false);
    stopSpeaking();
    if (!selected.automationBlob) {
      say(NO_CODE_SENTENCE);
      return;
    }
    if (!canDictate) {
      say(TYPE_CODE_SENTENCE);
      openTyping();
      return;
    }
    if (recording.current) return;
    dictation.startCue();
    const running = dictation.newTranscriber();
    const started = running.start().then(
      () => true,
      (error: unknown) => {
        if (recording.current?.running === running) recording.current = null;
        if (!mounted.current || isCancellation(error)) return false;
        setListening(false);
        // Without a microphone the code can still be typed.
        say(MICROPHONE_SENTENCE, () => say(TYPE_CODE_SENTENCE));
        openTyping();
        return false;
      },
    );
    recording.current = { running, started };
    setListening(true);
  };

  const release = async () => {
    const entry = recording.current;
    if (!entry || !selected) return;
    recording.current = null;
    setListening(false);
    dictation.stopCue();
    // A release right after the press waits for the microphone; a failed start said why.
    if (!(await entry.started)) return;
    let transcript: string;
    setChecking(true);
    try {
      transcript = await entry.running.stop();
    } catch (error) {
      if (mounted.current) setChecking(false);
      if (!isCancellation(error)) say(TRANSCRIPTION_FAILED_SENTENCE);
      return;
    }
    // The transcript of a code is the code: only its length is logged.
    console.log("[BlindProfileSelector] Transcript:", `(${transcript.length} caractères)`);
    await submitDigits(selected, dictation.readDigits(transcript));
  };

  const cancelListening = () => {
    const entry = recording.current;
    if (!entry) return;
    recording.current = null;
    entry.running.cancel();
    setListening(false);
    dictation.stopCue();
  };

  const onUpperKeyDown = (event: KeyboardEvent) => {
    if (!canDictate || event.repeat || (event.key !== " " && event.key !== "Enter")) return;
    event.preventDefault();
    void press();
  };
  const onUpperKeyUp = (event: KeyboardEvent) => {
    if (!canDictate || (event.key !== " " && event.key !== "Enter")) return;
    event.preventDefault();
    void release();
  };

  // ---- typed code (no dictation) ---------------------------------------------------------------

  const submitTyped = (event: FormEvent) => {
    event.preventDefault();
    if (!selected || checking || connecting) return;
    const digits = typed;
    setTyped("");
    void submitDigits(selected, digits);
  };

  // ---- the lower third -----------------------------------------------------------------------------

  const help = () => {
    setRemovalArmed(false);
    say(HELP_SENTENCE);
  };

  const remove = async () => {
    if (!selected || connecting) return;
    if (!removalArmed) {
      setRemovalArmed(true);
      say(confirmRemovalSentence(selected.name));
      return;
    }
    setRemovalArmed(false);
    setTyping(false);
    try {
      await removeProfile(selected.id);
    } catch (error) {
      console.warn("[BlindProfileSelector] Removal failed:", error instanceof Error ? error.name : "Error");
    }
    say(REMOVED_SENTENCE);
  };

  // Left and right arrows are the keyboard's swipes, wherever the focus is but in the code field.
  const moveRef = useRef(move);
  moveRef.current = move;
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.target instanceof HTMLInputElement || event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key === "ArrowRight") moveRef.current(1);
      else if (event.key === "ArrowLeft") moveRef.current(-1);
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // The teacher lands on the upper button: Enter or Space acts at once.
  const upperButton = useRef<HTMLButtonElement>(null);
  useEffect(() => upperButton.current?.focus(), []);

  if (count === 0 || !selected) {
    return (
      <div data-spoken-profiles="" className="flex h-full">
        <button
          ref={upperButton}
          type="button"
          onClick={onLeave}
          className="m-3 flex flex-1 flex-col items-center justify-center gap-4 rounded-3xl border-4 border-slate-600 text-center focus-visible:outline focus-visible:outline-4 focus-visible:outline-offset-2 focus-visible:outline-amber-300"
        >
          <span className="text-3xl font-bold">{NO_PROFILE_TITLE}</span>
          <span className="text-xl text-slate-200">{BACK_TO_STANDARD_HINT}</span>
        </button>
      </div>
    );
  }

  const upperName = connecting
    ? "Connexion en cours"
    : canDictate
      ? holdButtonName(selected.name)
      : `${TYPE_LABEL} du profil ${selected.name}`;
  const upperText = connecting ? CONNECTING_TEXT : listening ? LISTENING_LABEL : canDictate ? HOLD_LABEL : TYPE_LABEL;
  const focusRing =
    "focus-visible:outline focus-visible:outline-4 focus-visible:outline-offset-[-6px] focus-visible:outline-amber-300";

  return (
    <div data-spoken-profiles="" data-selected-profile={selected.id} className="flex h-full flex-col">
      <SwipeContainer onLeft={() => move(1)} onRight={() => move(-1)} enabled={count > 1 && !connecting} className="grid min-h-0 flex-[2]">
        <div className="flex h-full w-full flex-col gap-3 p-3">
          <button
            ref={upperButton}
            type="button"
            aria-label={upperName}
            aria-busy={connecting || checking}
            onClick={() => void (!canDictate && press())}
            onPointerDown={() => void (canDictate && press())}
            onPointerUp={() => void (canDictate && release())}
            onPointerLeave={() => canDictate && cancelListening()}
            onPointerCancel={() => canDictate && cancelListening()}
            onKeyDown={onUpperKeyDown}
            onKeyUp={onUpperKeyUp}
            onContextMenu={(event) => event.preventDefault()}
            className={`flex min-h-0 flex-1 select-none flex-col items-center justify-center gap-3 rounded-3xl border-4 text-center ${focusRing} ${
              listening ? "border-amber-300 bg-slate-800" : "border-slate-600 bg-slate-900"
            }`}
          >
            <span className="text-3xl font-bold">{upperText}</span>
            <span className="text-2xl text-slate-200">{selected.name}</span>
          </button>
          {typing && (
            <form onSubmit={submitTyped} className="flex items-center gap-3">
              <label htmlFor="spoken-profile-code" className="text-xl">
                Code secret
              </label>
              <input
                id="spoken-profile-code"
                ref={codeField}
                type="password"
                inputMode="numeric"
                autoComplete="off"
                maxLength={CODE_DIGITS}
                value={typed}
                onChange={(event) => setTyped(event.target.value.replace(/\D/g, "").slice(0, CODE_DIGITS))}
                className="w-40 rounded-xl border-2 border-slate-300 bg-slate-900 px-4 py-3 text-2xl tracking-[0.5em] text-white focus-visible:outline focus-visible:outline-4 focus-visible:outline-amber-300"
              />
              <button
                type="submit"
                disabled={checking || connecting}
                className="rounded-xl border-2 border-slate-300 px-5 py-3 text-xl font-semibold focus-visible:outline focus-visible:outline-4 focus-visible:outline-amber-300"
              >
                Valider
              </button>
            </form>
          )}
          {count > 1 && (
            <p role="status" className="text-center text-lg text-slate-200">
              {statusStrip(Math.min(index, count - 1), count)}
            </p>
          )}
        </div>
      </SwipeContainer>
      <div className="grid flex-1 grid-cols-3 gap-3 p-3 pt-0">
        <button type="button" onClick={onLeave} className={`rounded-3xl border-4 border-slate-600 bg-slate-900 text-2xl font-bold ${focusRing}`}>
          Mode std
        </button>
        <button type="button" onClick={help} className={`rounded-3xl border-4 border-slate-600 bg-slate-900 text-2xl font-bold ${focusRing}`}>
          Aide
        </button>
        <button
          type="button"
          onClick={() => void remove()}
          className={`rounded-3xl border-4 text-2xl font-bold ${focusRing} ${
            removalArmed ? "border-red-300 bg-red-900" : "border-slate-600 bg-slate-900"
          }`}
        >
          {removalArmed ? "Confirmer" : "Suppr."}
        </button>
      </div>
    </div>
  );
}
