// Records a module keeps for the host's bridge at hand (open database
// connections, the update on offer): made on first use, and made anew when
// the page meets another bridge, as the platform is decided once per bridge.
export function perBridge<T>(make: () => T): () => T {
  let made: { bridge: unknown; record: T } | null = null;
  return () => {
    const bridge = typeof window === "undefined" ? undefined : window.__sarivoHost;
    if (made === null || made.bridge !== bridge) made = { bridge, record: make() };
    return made.record;
  };
}
