/**
 * Reads a four-digit secret code out of a transcript: digits and French number words may be
 * mixed ("un 2 trois 4", "1234", "euh, un, deux... trois quatre"); every other word is ignored.
 */

export interface SpokenCode {
  /** The digits recognised, in the order they were said. */
  digits: string;
  /** Exactly four digits were recognised. */
  valid: boolean;
}

export const CODE_LENGTH = 4;

const NUMBER_WORDS: Readonly<Record<string, string>> = {
  zero: "0",
  zéro: "0",
  un: "1",
  une: "1",
  deux: "2",
  trois: "3",
  quatre: "4",
  cinq: "5",
  six: "6",
  sept: "7",
  huit: "8",
  neuf: "9",
};

/** Punctuation a transcriber may put between words; each counts as a blank. */
const PUNCTUATION = /[.,;:!?'"()-]/g;

export function parseSpokenCode(transcript: string): SpokenCode {
  // Recognisers may hand back either form of "é": compare in the composed one.
  const words = transcript.normalize("NFC").toLowerCase().replace(PUNCTUATION, " ").split(/\s+/).filter(Boolean);
  let digits = "";
  for (const word of words) {
    if (/^[0-9]+$/.test(word)) digits += word;
    else if (Object.prototype.hasOwnProperty.call(NUMBER_WORDS, word)) digits += NUMBER_WORDS[word];
  }
  return { digits, valid: digits.length === CODE_LENGTH };
}
