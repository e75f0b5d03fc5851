/**
 * The page's speaker: the chosen engine, the `voice` setting read at each request, and the last
 * texts said, mirrored for screen readers and tests. Leaving the page stops any speech.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { useSettings } from "../../core/settings";
import { createSpeaker, type Speaker } from "./speech/speaker";
import { chooseSpeechEngine } from "./speech/selectEngine";

export interface Utterance {
  text: string;
  /** Numbers every utterance, so that the same text said twice is two entries. */
  count: number;
}

/** How many of the last utterances the mirror keeps. */
const KEPT = 20;

export function useSpeaker(): { speaker: Speaker; said: Utterance[] } {
  const { settings } = useSettings();
  const voice = useRef(settings.voice);
  voice.current = settings.voice;
  const [said, setSaid] = useState<Utterance[]>([]);
  const speaker = useMemo(
    () =>
      createSpeaker({
        engine: chooseSpeechEngine,
        voiceSetting: () => voice.current,
        onUtterance: (text) =>
          setSaid((previous) => [...previous.slice(1 - KEPT), { text, count: (previous.at(-1)?.count ?? 0) + 1 }]),
      }),
    [],
  );
  useEffect(() => () => speaker.stop(), [speaker]);
  return { speaker, said };
}
