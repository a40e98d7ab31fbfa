import { describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import { createKeySources, type KeySource } from "./keySources";

type Selectors = Omit<KeySource, "subscribe">;
const source = (parts: Selectors): KeySource => ({ ...parts, subscribe: () => () => undefined });

describe("the key facts", () => {
  it("are read from their owner's state when asked, and rest when no one owns them", () => {
    const keys = createKeySources();
    const counter = createStore(() => ({ text: "be", saving: false }));
    const release = keys.register({
      facts: { searchText: () => counter.getState().text },
      busy: { customerSaving: () => counter.getState().saving },
      subscribe: counter.subscribe,
    });
    let told = 0;
    keys.subscribe(() => (told += 1));
    counter.setState({ text: "beras", saving: true });
    expect([keys.state().searchText, keys.state().busy, told]).toEqual(["beras", { customerSaving: true }, 1]);
    release();
    counter.setState({ text: "gula" });
    expect([keys.state().searchText, keys.state().busy, told]).toEqual(["", {}, 2]);
  });

  it.each([
    ["a fact", { facts: { searchText: () => "" } }, { facts: { searchText: () => "x" } }, true],
    ["a busy flag", { busy: { registerAction: () => false } }, { busy: { registerAction: () => true } }, true],
    ["a busy look", { busyLook: { holdSaving: () => false } }, { busyLook: { holdSaving: () => true } }, true],
    ["a flag and its look", { busy: { holdSaving: () => false } }, { busyLook: { holdSaving: () => true } }, false],
    ["other flags", { busy: { openOrders: () => false } }, { busy: { deleteOpenOrder: () => true } }, false],
  ] satisfies [string, Selectors, Selectors, boolean][])(
    "%s has one owner: a second is refused while the first holds it",
    (_name, first, second, refused) => {
      const keys = createKeySources();
      const release = keys.register(source(first));
      if (refused) expect(() => keys.register(source(second))).toThrow(/writer already/);
      else expect(() => keys.register(source(second))).not.toThrow();
      release();
      if (refused) expect(() => keys.register(source(second))).not.toThrow();
    },
  );
});
