/**
 * The route "/blind": the self-voicing mode for teachers who cannot see the screen. While the
 * sign-in is restored a spinner; nobody signed in: the spoken profile selector; signed in: one large
 * button that starts the mode, then the spoken menus (Explorer). Every text said is mirrored in
 * a live region (`data-spoken` entries, the newest also as `data-last-spoken`).
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useAuthActions, useAuthProfiles, useAuthSession } from "../../core/auth";
import { useDataAccess } from "../../core/dataAccess";
import { updateStoredSettings } from "../../core/settings";
import { LoadingIndicator } from "../../ui/LoadingIndicator";
import { SPOKEN } from "./announce";
import { BlindProfileSelector } from "../../login/spoken/BlindProfileSelector";
import { Explorer } from "./Explorer";
import { useBlindNav } from "./useBlindNav";
import { useSpeaker, type Utterance } from "./useSpeaker";

/** Standard display profile. */
const STANDARD_PROFILE = 0;

/** Every text said, as a log (the last ones); the newest is also `data-last-spoken`. */
function SpokenMirror({ said }: { said: Utterance[] }) {
  const last = said.at(-1);
  return (
    <div role="log" aria-live="polite" className="sr-only" data-last-spoken={last?.text ?? ""} data-spoken-count={last?.count ?? 0}>
      {said.map((u) => (
        <p key={u.count} data-spoken={u.count}>
          {u.text}
        </p>
      ))}
    </div>
  );
}

export function BlindPage() {
  const { isLoading, isAuthenticated, activeProfileId } = useAuthSession();
  const { profiles } = useAuthProfiles();
  const { logoutAction, switchProfile, removeProfile } = useAuthActions();
  const navigate = useNavigate();
  const data = useDataAccess();
  const nav = useBlindNav(data);
  const { speaker, said } = useSpeaker();
  const [started, setStarted] = useState(false);
  const startButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!isAuthenticated) setStarted(false);
  }, [isAuthenticated]);

  useEffect(() => {
    if (isAuthenticated && !started) startButton.current?.focus();
  }, [isAuthenticated, started]);

  const start = useCallback(() => {
    speaker.speak(SPOKEN.start);
    const first = nav.init(0);
    setStarted(true);
    speaker.speak(`${nav.getLevelName()}. ${first?.label ?? ""}.`);
  }, [nav, speaker]);

  // Enter starts even when the focus has left the start button.
  useEffect(() => {
    if (!isAuthenticated || started) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Enter" || event.defaultPrevented) return;
      if (event.target instanceof Element && event.target.closest("button, input, textarea, select")) return;
      event.preventDefault();
      start();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isAuthenticated, started, start]);

  const logout = useCallback(async () => {
    speaker.stop();
    await logoutAction();
    navigate("/");
  }, [logoutAction, navigate, speaker]);

  const leaveToStandard = useCallback(() => {
    speaker.stop();
    updateStoredSettings({ accessibilityProfile: STANDARD_PROFILE });
    navigate("/");
  }, [navigate, speaker]);

  let content;
  if (isLoading) content = <LoadingIndicator text="Connexion en cours..." className="h-full [&_p]:text-lg [&_p]:text-slate-200" />;
  else if (!isAuthenticated)
    content = (
      <BlindProfileSelector
        profiles={profiles}
        activeProfileId={activeProfileId}
        switchProfile={switchProfile}
        removeProfile={removeProfile}
        onLeave={leaveToStandard}
        speak={speaker.speak}
        stopSpeaking={speaker.stop}
      />
    );
  else if (!started)
    content = (
      // The button covers the screen and carries the full spoken name; the two lines are its
      // caption beside it (inside, words missing from the name would not match it).
      <div className="relative h-full w-full">
        <button
          ref={startButton}
          type="button"
          onClick={start}
          aria-label="Mode exploration. Appuyer n'importe où pour commencer."
          data-blind-start=""
          className="absolute inset-0 focus-visible:outline-4 focus-visible:outline-offset-[-8px] focus-visible:outline-amber-300"
        />
        <div className="pointer-events-none flex h-full w-full flex-col items-center justify-center gap-4 p-8" aria-hidden="true">
          <span className="text-5xl font-bold text-white">Mode exploration</span>
          <span className="text-2xl text-slate-200">Appuyer pour commencer</span>
        </div>
      </div>
    );
  else content = <Explorer nav={nav} speaker={speaker} onLogout={() => void logout()} />;

  return (
    <main className="fixed inset-0 bg-slate-950 text-white" data-blind-mode="">
      <h1 className="sr-only">Mode non-voyant</h1>
      <SpokenMirror said={said} />
      {content}
    </main>
  );
}
