/**
 * The page's speaker: the chosen engine, the `voice` setting read at each request, and the last
 * text said, mirrored for screen readers and tests. Leaving the page stops any speech.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { useSettings } from "../../core/settings";
import { createSpeaker, type Speaker } from "./speech/speaker";
import { chooseSpeechEngine } from "./speech/selectEngine";

export interface Utterance {
  text: string;
  /** Counts every utterance, so that the same text said twice is two changes. */
  count: number;
}

export function useSpeaker(): { speaker: Speaker; last: Utterance } {
  const { settings } = useSettings();
  const voice = useRef(settings.voice);
  voice.current = settings.voice;
  const [last, setLast] = useState<Utterance>({ text: "", count: 0 });
  const speaker = useMemo(
    () =>
      createSpeaker({
        engine: chooseSpeechEngine,
        voiceSetting: () => voice.current,
        onUtterance: (text) => setLast((previous) => ({ text, count: previous.count + 1 })),
      }),
    [],
  );
  useEffect(() => () => speaker.stop(), [speaker]);
  return { speaker, last };
}
