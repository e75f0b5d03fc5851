/**
 * Type-ahead: characters typed within 800 ms of each other make one search text; 800 ms after
 * the last one the search runs and the text is cleared.
 */
export const TYPE_AHEAD_MS = 800;

export interface TypeAheadTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const windowTimers: TypeAheadTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class TypeAhead {
  private text = "";
  private handle: unknown = null;

  constructor(
    private readonly onSearch: (text: string) => void,
    private readonly onText: (text: string) => void = () => {},
    private readonly timers: TypeAheadTimers = windowTimers,
  ) {}

  get current(): string {
    return this.text;
  }

  add(char: string): void {
    this.text += char;
    this.onText(this.text);
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = this.timers.set(() => {
      this.handle = null;
      const text = this.text;
      this.text = "";
      this.onText("");
      this.onSearch(text);
    }, TYPE_AHEAD_MS);
  }

  clear(): void {
    if (this.handle !== null) this.timers.clear(this.handle);
    this.handle = null;
    if (this.text !== "") {
      this.text = "";
      this.onText("");
    }
  }
}
