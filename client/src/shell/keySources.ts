// What the key table and the checkout bar know of the areas, read when asked
// from the state of the one area that registered each fact. The shell keeps
// no copy, so no two writers can disagree on a fact or leave one stale.
import type { BusyFlag } from "./dialogs";

/** What the screens tell the key table about themselves. */
export interface KeyState {
  searchText: string;
  searchResults: number;
  /** What may not start or close now: read by keys and actions at once. */
  busy: Partial<Record<BusyFlag, boolean>>;
  /** The busy flags as drawn (a save that ends quickly draws none). */
  busyLook: Partial<Record<BusyFlag, boolean>>;
  paymentCanSubmit: boolean;
  lineEditorNominal: boolean;
  /** A sale note or staff note is set. */
  notesSet: boolean;
}

type Facts = Omit<KeyState, "busy" | "busyLook">;

/** An area's selectors over its own state, one per fact it owns. */
export interface KeySource {
  facts?: { [K in keyof Facts]?: () => Facts[K] };
  busy?: Partial<Record<BusyFlag, () => boolean>>;
  busyLook?: Partial<Record<BusyFlag, () => boolean>>;
  /** Calls back whenever what the selectors read may have changed. */
  subscribe(listener: () => void): () => void;
}

export interface KeySources {
  /** Takes the source's facts; a fact another source owns is refused. Returns the release. */
  register(source: KeySource): () => void;
  /** The facts as the areas' state gives them now; a fact no area owns has its resting value. */
  state(): KeyState;
  subscribe(listener: () => void): () => void;
}

const resting = (): KeyState => ({
  searchText: "",
  searchResults: 0,
  busy: {},
  busyLook: {},
  paymentCanSubmit: false,
  lineEditorNominal: false,
  notesSet: false,
});

const namesOf = (source: KeySource): string[] => [
  ...Object.keys(source.facts ?? {}),
  ...Object.keys(source.busy ?? {}).map((flag) => `busy.${flag}`),
  ...Object.keys(source.busyLook ?? {}).map((flag) => `busyLook.${flag}`),
];

const read = (getters: object | undefined): Record<string, unknown> =>
  Object.fromEntries(Object.entries(getters ?? {}).map(([name, get]) => [name, (get as () => unknown)()]));

export function createKeySources(): KeySources {
  const sources = new Map<KeySource, () => void>();
  const owned = new Set<string>();
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const listener of [...listeners]) listener();
  };
  return {
    register(source) {
      const names = namesOf(source);
      const taken = names.filter((name) => owned.has(name));
      if (taken.length > 0) throw new Error(`key facts with a writer already: ${taken.join(", ")}`);
      for (const name of names) owned.add(name);
      sources.set(source, source.subscribe(changed));
      // A runtime may be made while a screen renders: the others hear of it after that render.
      queueMicrotask(changed);
      return () => {
        const stop = sources.get(source);
        if (!stop) return;
        stop();
        sources.delete(source);
        for (const name of names) owned.delete(name);
        changed();
      };
    },
    state() {
      const state = resting();
      for (const source of sources.keys()) {
        Object.assign(state, read(source.facts));
        Object.assign(state.busy, read(source.busy));
        Object.assign(state.busyLook, read(source.busyLook));
      }
      return state;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}
