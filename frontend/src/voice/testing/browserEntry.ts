/** What the real-browser test page calls: dictation as the screens use it. */
import * as voice from "../index";
import { transcribeAudioPublic } from "../../core/api";

(window as unknown as { kavelVoice: unknown }).kavelVoice = { ...voice, transcribeAudioPublic };
