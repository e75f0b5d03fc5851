import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, useState } from "react";
import { render, settle, type Rendered } from "./testing/render";
import { useCommand, type CommandKey, type CommandOptions, type CommandState } from "./useCommand";

// The account the page works for, switched by the tests.
let account: string | null = "profile-a";
vi.mock("./account", () => ({ useAccountId: () => account }));

/** A read whose answer the test gives when it wants. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

let state: CommandState<string>;
let view: Rendered | undefined;
let driver: { setKey: (key: CommandKey | null) => void; rerender: () => void };

function mount(key: CommandKey | null, run: (key: CommandKey | null) => Promise<string>, options?: CommandOptions) {
  function Probe() {
    const [current, setKey] = useState(key);
    const [, bump] = useState(0);
    driver = { setKey, rerender: () => bump((n) => n + 1) };
    state = useCommand(current, () => run(current), options);
    return null;
  }
  view = render(<Probe />);
}

/** Reads answered by the test, one per call, remembered by key. */
function reads() {
  const pending = new Map<string, ReturnType<typeof deferred<string>>>();
  const run = vi.fn((key: CommandKey | null) => {
    const read = deferred<string>();
    pending.set(account + ":" + JSON.stringify(key), read);
    return read.promise;
  });
  const answer = (acc: string, key: CommandKey, value: string) =>
    act(async () => pending.get(acc + ":" + JSON.stringify(key))!.resolve(value));
  return { run, answer, pending };
}

beforeEach(() => {
  account = "profile-a";
});

afterEach(() => {
  view?.unmount();
  view = undefined;
});

describe("useCommand", () => {
  it("loads, then gives the data; a failure gives the French text and its details", async () => {
    const { run, answer, pending } = reads();
    mount(["week", "2026-03-09"], run);
    expect(state.status).toBe("loading");
    await answer("profile-a", ["week", "2026-03-09"], "semaine");
    expect(state).toMatchObject({ status: "success", data: "semaine", error: null });

    act(() => state.reload());
    expect(state).toMatchObject({ status: "loading", data: undefined });
    await act(async () =>
      pending.get('profile-a:["week","2026-03-09"]')!.reject({ name: "SessionExpiredError", message: "The session has expired" }),
    );
    expect(state.status).toBe("error");
    expect(state.error).toEqual({
      message: "Votre session Pronote a expiré. Reconnectez le compte pour continuer.",
      details: "SessionExpiredError: The session has expired",
    });
    expect(run).toHaveBeenCalledTimes(2);
  });

  it("keeps only the latest key's answer, whatever order the answers come in", async () => {
    const { run, answer } = reads();
    mount(["week", "1"], run);
    act(() => driver.setKey(["week", "2"]));
    await answer("profile-a", ["week", "2"], "deuxième");
    await answer("profile-a", ["week", "1"], "première");
    expect(state).toMatchObject({ status: "success", data: "deuxième" });
  });

  it("keeps the previous week on screen while the next loads, when asked", async () => {
    const { run, answer } = reads();
    mount(["week", "1"], run, { keepPrevious: true });
    await answer("profile-a", ["week", "1"], "première");
    act(() => driver.setKey(["week", "2"]));
    expect(state).toMatchObject({ status: "loading", data: "première" });
    await answer("profile-a", ["week", "2"], "deuxième");
    expect(state.data).toBe("deuxième");
  });

  it("starts again on a switch of account and never shows the previous account's data", async () => {
    const { run, answer } = reads();
    mount(["week", "1"], run, { keepPrevious: true });
    await answer("profile-a", ["week", "1"], "semaine de A");

    account = "profile-b";
    act(() => driver.rerender());
    expect(state).toMatchObject({ status: "loading", data: undefined });
    expect(run).toHaveBeenCalledTimes(2);

    // A's late answer to a read started before the switch is ignored too.
    act(() => driver.setKey(["week", "2"]));
    account = "profile-a";
    act(() => driver.rerender());
    account = "profile-b";
    act(() => driver.rerender());
    await answer("profile-a", ["week", "2"], "semaine 2 de A");
    expect(state.data).toBeUndefined();
    await answer("profile-b", ["week", "2"], "semaine 2 de B");
    expect(state.data).toBe("semaine 2 de B");
  });

  it("is idle without a key or without an account, and ignores answers after unmount", async () => {
    const { run, answer } = reads();
    mount(null, run);
    await settle();
    expect(state.status).toBe("idle");

    account = null;
    act(() => driver.setKey(["week"]));
    expect(state.status).toBe("idle");
    expect(run).not.toHaveBeenCalled();

    account = "profile-a";
    act(() => driver.rerender());
    const errors = vi.spyOn(console, "error");
    view!.unmount();
    view = undefined;
    await answer("profile-a", ["week"], "trop tard");
    expect(errors).not.toHaveBeenCalled();
  });

  it("lets the screen change its data in place", async () => {
    const { run, answer } = reads();
    mount(["list"], run);
    await answer("profile-a", ["list"], "a");
    act(() => state.setData((value) => value + "b"));
    expect(state.data).toBe("ab");
  });
});
