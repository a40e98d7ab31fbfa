// A runtime's busy mark: set before one piece of work and cleared after it
// however it ends, by this wrapper alone, so that no path can leave a dialog
// marked busy with nothing in flight.
import type { StoreApi } from "zustand/vanilla";

type FlagOf<S> = { [K in keyof S]: S[K] extends boolean ? K : never }[keyof S];

export function busyMark<S>(store: StoreApi<S>, flag: FlagOf<S>): <T>(work: () => Promise<T>) => Promise<T> {
  return async (work) => {
    store.setState({ [flag]: true } as Partial<S>);
    try {
      return await work();
    } finally {
      store.setState({ [flag]: false } as Partial<S>);
    }
  };
}
