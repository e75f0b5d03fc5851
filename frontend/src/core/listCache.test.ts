import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  loadClasses,
  loadPeriods,
  readClassesNow,
  readPeriodsNow,
  resetIfAccountChanged,
  resetListCacheForTests,
} from "./listCache";
import type { ClassRecord } from "./records";

const sixA: ClassRecord[] = [{ id: "1", name: "6A", kind: 1 }];
const fiveB: ClassRecord[] = [{ id: "2", name: "5B", kind: 1 }];

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

beforeEach(() => resetListCacheForTests());

describe("screen-level list cache", () => {
  it("shares one request between concurrent loads and keeps the answer", async () => {
    const reply = deferred<ClassRecord[]>();
    const fetchClasses = vi.fn(() => reply.promise);
    resetIfAccountChanged("Mme Curie|Lycée", "p1");
    const first = loadClasses({ fetchClasses });
    const second = loadClasses({ fetchClasses });
    reply.resolve(sixA);
    expect(await first).toBe(sixA);
    expect(await second).toBe(sixA);
    expect(await loadClasses({ fetchClasses })).toBe(sixA);
    expect(fetchClasses).toHaveBeenCalledTimes(1);
    expect(readClassesNow()).toBe(sixA);
  });

  it("does not keep a failure: the next load asks again", async () => {
    const fetchPeriods = vi
      .fn()
      .mockRejectedValueOnce(new Error("HttpError"))
      .mockResolvedValueOnce([{ name: "Trimestre 1", start: "", end: "" }]);
    resetIfAccountChanged("Mme Curie|Lycée");
    await expect(loadPeriods({ fetchPeriods })).rejects.toThrow();
    expect(readPeriodsNow()).toBeNull();
    await expect(loadPeriods({ fetchPeriods })).resolves.toHaveLength(1);
    expect(fetchPeriods).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["another account", "M. Martin|Collège", "p1"],
    ["another token", "Mme Curie|Lycée", "p2"],
  ])("empties both lists for %s", async (_, account, token) => {
    resetIfAccountChanged("Mme Curie|Lycée", "p1");
    await loadClasses({ fetchClasses: async () => sixA });
    await loadPeriods({ fetchPeriods: async () => [] });

    resetIfAccountChanged("Mme Curie|Lycée", "p1");
    expect(readClassesNow()).toBe(sixA);

    resetIfAccountChanged(account, token);
    expect(readClassesNow()).toBeNull();
    expect(readPeriodsNow()).toBeNull();
    expect(await loadClasses({ fetchClasses: async () => fiveB })).toBe(fiveB);
  });

  it("drops an answer to a request started for the previous account", async () => {
    const old = deferred<ClassRecord[]>();
    resetIfAccountChanged("A|X", "p1");
    const stale = loadClasses({ fetchClasses: () => old.promise });

    resetIfAccountChanged("B|Y", "p2");
    const fresh = loadClasses({ fetchClasses: async () => fiveB });
    old.resolve(sixA);
    await stale;
    expect(await fresh).toBe(fiveB);
    expect(readClassesNow()).toBe(fiveB);
  });
});
