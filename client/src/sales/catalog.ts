// The catalog layer's working state and actions: the product list of the
// working warehouse (cache first, then the store), its filter and order, the
// active card, the featured flag and the thumbnails. The counter adds what a
// card chooses and searches this list while the store cannot be reached.
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiGetDesktopProducts, apiSetProductFeatured, apiStoreDesktopProducts } from "../core/api/catalog";
import { failureTextOr } from "../core/failure";
import { productDisplayName } from "../core/format";
import {
  cachedThumbnailUrls,
  cacheThumbnails,
  catalogCacheTarget,
  readCatalogCacheParts,
  readThumbnailCache,
  writeCatalogCache,
} from "../core/localStore";
import type { Session } from "../core/session";
import { platform } from "../core/platform";
import { text } from "../core/wire";
import type { Shell, ShellState } from "../shell/shellStore";
import { emptyCatalog, prepareCatalog, prepareCatalogParts, type PreparedCatalog } from "./catalogText";
import { filterMemo, filterWanted, thumbnailOf, type Indexed, type Product } from "./products";
import { perShell } from "../shell/perShell";

/**
 * Least pause between two batches of six thumbnail downloads; a batch that
 * took longer is followed by a pause as long, so that pictures (each one a
 * secure connection and an answer through the host's window) never take
 * more than half of a busy machine.
 */
export const thumbnailPauseMs = 250;
/** How long after the cashier's last key, click or scroll the downloads wait. */
export const inputQuietMs = 400;
/**
 * How long thumbnail addresses are worked out before a frame may be drawn
 * (an address costs tens of microseconds: a list of 100,000 takes seconds).
 */
const thumbnailSliceMs = 6;

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Whether two lists hold the same records in the same order (a store answer that changed nothing). */
export function sameList(a: readonly Product[], b: readonly Product[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (!sameValue(a[i], b[i])) return false;
  return true;
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return keysA.every((k) => Object.prototype.hasOwnProperty.call(rb, k) && sameValue(ra[k], rb[k]));
}

export interface CatalogState {
  catalog: readonly Product[];
  catalogIndex: readonly Indexed[];
  catalogFilter: string;
  catalogShown: readonly Product[];
  catalogLoading: boolean;
  activeCard: number;
  /** Thumbnail URL → image source. It only grows; `thumbnailsVersion` tells that it did. */
  thumbnails: ReadonlyMap<string, string>;
  thumbnailsVersion: number;
  featuredMenu: { product: Product; x: number; y: number } | null;
  /** Changes when the catalog list should scroll back to the top. */
  catalogScrollTop: number;
}

function initialCatalogState(): CatalogState {
  return {
    catalog: [],
    catalogIndex: [],
    catalogFilter: "",
    catalogShown: [],
    catalogLoading: false,
    activeCard: 0,
    thumbnails: new Map(),
    thumbnailsVersion: 0,
    featuredMenu: null,
    catalogScrollTop: 0,
  };
}

export interface Catalog {
  store: StoreApi<CatalogState>;
  /** The filter box, when the catalog layer shows. */
  filterBox: { current: HTMLInputElement | null };
  /** The list on screen, indexed for filtering (the offline search reads it too). */
  index(): readonly Indexed[];
  /** The filter box takes the focus once the current step has drawn. */
  focusFilter(): void;
  setFilter(value: string): void;
  setActiveCard(index: number): void;
  openByHand(): Promise<void>;
  /** The catalog layer reports its opening count; a new one is a manual opening. */
  opened(opening: number): void;
  toggleFeatured(product: Product): Promise<void>;
  openFeaturedMenu(product: Product, x: number, y: number): void;
  closeFeaturedMenu(): void;
  /** The thumbnail addresses of the cards on screen. */
  showThumbnails(urls: readonly string[]): Promise<void>;
  dispose(): void;
}

/** The one catalog of a shell. */
export const catalogOf = perShell(createCatalog);

export function createCatalog(shell: Shell): Catalog {
  const { actions } = shell;
  const store = createStore<CatalogState>()(() => initialCatalogState());
  const get = store.getState;
  const set = store.setState;
  const shellState = shell.store.getState;
  const session = () => shellState().session;
  const filterBox: { current: HTMLInputElement | null } = { current: null };
  let catalogPair = "";
  let handledOpening = shellState().layerOpening;
  // The (host, warehouse) pair whose list the state holds, and whether the
  // cache holds that very list: the list lives in memory for the session, so
  // opening the layer again only draws it.
  let heldPair = "";
  let cacheHoldsHeld = false;
  const filtered = filterMemo();

  const pairOf = (host: string, warehouseId: string) => `${host}\n${warehouseId}`;

  const shownOf = (index: readonly Indexed[], value: string): readonly Product[] => filtered(index, filterWanted(value));

  /** Shows a prepared list as the one of `pair`. */
  const showPrepared = (pair: string, prepared: PreparedCatalog) => {
    heldPair = pair;
    set((s) => ({
      catalog: prepared.products,
      catalogIndex: prepared.index,
      catalogShown: shownOf(prepared.index, s.catalogFilter),
      activeCard: Math.min(s.activeCard, Math.max(0, prepared.index.length - 1)),
    }));
  };

  /** Shows a list (in the server's order) as the one of `pair`. */
  const showCatalog = (pair: string, products: readonly Product[]) => showPrepared(pair, prepareCatalog(products));

  const shownInOrder = () => get().catalogIndex.map((e) => e.product);

  /** The held list of the pair, or the cached one read and parsed off the page's thread (empty when none). */
  const cachedList = async (host: string, warehouseId: string): Promise<PreparedCatalog> => {
    if (heldPair === pairOf(host, warehouseId) && get().catalog.length > 0) {
      return { products: get().catalog, index: get().catalogIndex };
    }
    return prepareCatalogParts((each) => readCatalogCacheParts(host, warehouseId, each)).catch(() => emptyCatalog);
  };

  /** A store answer: shown unless it is the very list on screen; whether it was new. */
  const takeFresh = (pair: string, fresh: readonly Product[]): boolean => {
    if (heldPair === pair && sameList(get().catalog, fresh)) return false;
    showCatalog(pair, fresh);
    cacheHoldsHeld = false;
    return true;
  };

  // Thumbnails. A big catalog's pictures would be tens of megabytes, so the
  // cache is not read whole: once per host the addresses it holds are read,
  // and the pictures of the cards on screen are read when they show. Missing
  // ones are downloaded six at a time, in catalog order, by one worker, and
  // each six are stored in one write. The screen hears of new pictures at
  // most every 250 ms.
  const thumbnailMap = get().thumbnails as Map<string, string>;
  let lastInput = -Infinity;
  const noteInput = () => {
    lastInput = performance.now();
  };
  const inputEvents = ["keydown", "pointerdown", "click", "input", "wheel"] as const;
  for (const name of inputEvents) window.addEventListener(name, noteInput, { capture: true, passive: true });
  const thumbnailQueue: string[] = [];
  const queued = new Set<string>();
  let cached: { host: string; urls: Promise<Set<string>> } | null = null;
  let thumbnailWorker: Promise<void> | null = null;
  let publishTimer: ReturnType<typeof setTimeout> | undefined;
  const publishThumbnails = () => {
    if (publishTimer !== undefined) return;
    publishTimer = setTimeout(() => {
      publishTimer = undefined;
      set((s) => ({ thumbnailsVersion: s.thumbnailsVersion + 1 }));
    }, 250);
  };
  const cachedUrls = (host: string) => {
    if (cached?.host !== host) cached = { host, urls: cachedThumbnailUrls(host) };
    return cached.urls;
  };

  const downloadThumbnails = async (host: string) => {
    const stored = await cachedUrls(host);
    while (thumbnailQueue.length > 0 && session()?.host === host) {
      const batch = thumbnailQueue.splice(0, 6);
      const started = performance.now();
      const loaded = await cacheThumbnails(host, batch);
      for (const url of batch) queued.delete(url);
      // Downloads are background work: the cashier's frames come first, and
      // while the cashier types or clicks the next six wait (the host's window
      // handles every picture that comes in).
      await pause(Math.max(thumbnailPauseMs, performance.now() - started));
      while (performance.now() - lastInput < inputQuietMs) await pause(inputQuietMs);
      for (const [url, data] of loaded) {
        thumbnailMap.set(url, data);
        stored.add(url);
      }
      if (loaded.size > 0) publishThumbnails();
    }
    thumbnailQueue.length = 0;
    queued.clear();
  };

  const startDownloads = (host: string) => {
    if (thumbnailQueue.length === 0) return;
    thumbnailWorker ??= downloadThumbnails(host).finally(() => {
      thumbnailWorker = null;
    });
  };

  const loadThumbnails = async (host: string, ordered: readonly Product[]) => {
    if (!platform().insideHost) {
      for (const p of ordered) {
        const url = thumbnailOf(p, host);
        if (url !== "") thumbnailMap.set(url, url);
      }
      publishThumbnails();
      return;
    }
    const stored = await cachedUrls(host);
    // Addresses are worked out a few milliseconds at a time: a new list of many thousands must not hold a frame up.
    let sliceStart = performance.now();
    for (let at = 0; at < ordered.length; at += 1) {
      if (at % 50 === 0 && performance.now() - sliceStart > thumbnailSliceMs) {
        startDownloads(host);
        await pause(0);
        // Signed in at another store meanwhile: its queue is not this list's.
        if (session()?.host !== host) return;
        sliceStart = performance.now();
      }
      const url = thumbnailOf(ordered[at] as Product, host);
      if (url === "" || stored.has(url) || queued.has(url)) continue;
      queued.add(url);
      thumbnailQueue.push(url);
    }
    startDownloads(host);
  };

  /** The cards on screen: their cached pictures are read now. */
  const showThumbnails = async (urls: readonly string[]) => {
    const host = session()?.host ?? "";
    if (host === "" || !platform().insideHost) return;
    const stored = await cachedUrls(host);
    const wanted = urls.filter((u) => u !== "" && stored.has(u) && !thumbnailMap.has(u));
    if (wanted.length === 0) return;
    for (const [url, data] of await readThumbnailCache(host, wanted.slice(0, 200))) thumbnailMap.set(url, data);
    publishThumbnails();
  };

  /** Resolves once the next frame is drawn (at once where nothing draws frames). */
  const afterNextPaint = () =>
    new Promise<void>((resolve) => {
      if (typeof requestAnimationFrame !== "function") resolve();
      else requestAnimationFrame(() => setTimeout(resolve, 0));
    });

  const catalogFailure = (failure: unknown) => actions.showNotice(failureTextOr(failure, "Gagal memuat daftar produk."));

  /** The cached list shown as the pair's, when there is one and nothing newer is on screen. */
  const showCached = (host: string, pair: string, fromCache: PreparedCatalog): boolean => {
    if (fromCache.products.length === 0 || heldPair === pair) return false;
    showPrepared(pair, fromCache);
    cacheHoldsHeld = true;
    void loadThumbnails(host, shownInOrder());
    return true;
  };

  /** The store's list after it was shown: written to the cache unless the cache holds it already. */
  const keepFresh = async (host: string, warehouseId: string, fresh: readonly Product[], changed: boolean) => {
    if (!changed && cacheHoldsHeld) return;
    await writeCatalogCache(host, warehouseId, [...fresh]);
    if (get().catalog === fresh) cacheHoldsHeld = true;
    if (changed) void loadThumbnails(host, shownInOrder());
  };

  /**
   * The store's list of the pair, shown unless it is the list on screen.
   * Inside the host it goes from the store into the cache and is read back
   * from there in parts (parsed and indexed in the worker) only when it
   * changed; elsewhere it comes to the page and is written back.
   */
  const refresh = async (current: Session, host: string, warehouseId: string, stillHere: () => boolean) => {
    const pair = pairOf(host, warehouseId);
    const cache = platform().catalogCache;
    if (cache === null) {
      const fresh = (await apiGetDesktopProducts(current, warehouseId)) as Product[];
      if (!stillHere()) return;
      await keepFresh(host, warehouseId, fresh, takeFresh(pair, fresh));
      return;
    }
    const stored = await apiStoreDesktopProducts(current, warehouseId, cache, await catalogCacheTarget(host));
    if (!stillHere()) return;
    // An answer that is no list is an empty list; the cache keeps the last one.
    if (stored === null) {
      takeFresh(pair, []);
      return;
    }
    if (!stored.changed && heldPair === pair && cacheHoldsHeld) return;
    const prepared = await prepareCatalogParts((each) => readCatalogCacheParts(host, warehouseId, each));
    if (!stillHere()) return;
    showPrepared(pair, prepared);
    cacheHoldsHeld = true;
    void loadThumbnails(host, shownInOrder());
  };

  const loadCatalogAutomatically = async (host: string, warehouseId: string) => {
    const current = session();
    if (!current) return;
    // The counter is drawn first; the layer opens beside it a frame later (the window widens for it).
    await afterNextPaint();
    if (shellState().session?.host !== host || shellState().warehouseId !== warehouseId) return;
    actions.revealSideLayer("catalog");
    set({ catalogLoading: true });
    const pair = pairOf(host, warehouseId);
    const stillHere = () => shellState().session?.host === host && shellState().warehouseId === warehouseId;
    try {
      const fromCache = await cachedList(host, warehouseId);
      if (stillHere()) showCached(host, pair, fromCache);
      await refresh(current, host, warehouseId, stillHere);
    } catch (failure) {
      if (stillHere()) catalogFailure(failure);
    } finally {
      if (stillHere()) set({ catalogLoading: false });
    }
  };

  const openByHand = async () => {
    setTimeout(() => filterBox.current?.focus(), 50);
    const current = session();
    const { warehouseId } = shellState();
    if (!current) return;
    if (warehouseId === "") {
      showCatalog("", []);
      actions.showNotice("Pilih gudang sebelum membuka daftar produk.");
      return;
    }
    const host = current.host;
    const pair = pairOf(host, warehouseId);
    // The list of this pair is in memory: it shows at once, nothing is read again.
    const held = heldPair === pair && get().catalog.length > 0;
    set({ catalogLoading: !held });
    try {
      if (!held && showCached(host, pair, await cachedList(host, warehouseId))) set({ catalogLoading: false });
      await refresh(current, host, warehouseId, () => shellState().warehouseId === warehouseId);
    } catch (failure) {
      catalogFailure(failure);
    } finally {
      set({ catalogLoading: false });
    }
  };

  // The catalog follows the (store host, warehouse) pair; the same pair is not loaded twice in a row.
  const followPair = (s: ShellState) => {
    const host = s.session?.host ?? "";
    if (host === "" || s.warehouseId === "" || s.config === null) return;
    const pair = pairOf(host, s.warehouseId);
    if (pair === catalogPair) return;
    catalogPair = pair;
    void loadCatalogAutomatically(host, s.warehouseId);
  };
  const unsubscribeShell = shell.store.subscribe((now, before) => {
    if (now.session !== before.session || now.warehouseId !== before.warehouseId || now.config !== before.config) {
      followPair(now);
    }
  });

  const catalog: Catalog = {
    store,
    filterBox,
    index: () => get().catalogIndex,
    focusFilter: () => void setTimeout(() => filterBox.current?.focus(), 0),
    setFilter(value) {
      set((s) => ({
        catalogFilter: value,
        catalogShown: shownOf(s.catalogIndex, value),
        activeCard: 0,
      }));
    },
    setActiveCard: (index) => set((s) => ({ activeCard: Math.min(Math.max(0, index), Math.max(0, s.catalogShown.length - 1)) })),
    openByHand,
    opened(opening) {
      if (opening === handledOpening) return;
      handledOpening = opening;
      void openByHand();
    },
    async toggleFeatured(product) {
      const featured = text(product.featured) !== "1";
      set({ featuredMenu: null });
      const current = session();
      if (!current) return;
      const name = productDisplayName(product);
      try {
        await apiSetProductFeatured(current, product.id as string, featured);
        // The flag belongs to the product, so every unit's card follows it.
        const list = get().catalog.map((p) => (text(p.id) === text(product.id) ? { ...p, featured: featured ? 1 : 0 } : p));
        showCatalog(heldPair, list);
        cacheHoldsHeld = false;
        catalog.setFilter("");
        set((s) => ({ catalogScrollTop: s.catalogScrollTop + 1 }));
        const { warehouseId } = shellState();
        if (warehouseId !== "") {
          await writeCatalogCache(current.host, warehouseId, list).then(
            () => {
              if (get().catalog === list) cacheHoldsHeld = true;
            },
            () => undefined,
          );
        }
        actions.showNotice(featured ? `${name} ditambahkan ke Featured.` : `${name} dihentikan dari Featured.`);
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal mengubah Featured produk."));
      }
    },
    openFeaturedMenu(product, x, y) {
      set({
        featuredMenu: {
          product,
          x: Math.min(x, window.innerWidth - 220),
          y: Math.min(y, window.innerHeight - 70),
        },
      });
    },
    closeFeaturedMenu: () => set({ featuredMenu: null }),
    showThumbnails,
    dispose() {
      clearTimeout(publishTimer);
      for (const name of inputEvents) window.removeEventListener(name, noteInput, { capture: true });
      unsubscribeShell();
    },
  };
  // A shell that already holds a session (the catalog came later) loads its list now.
  followPair(shellState());
  return catalog;
}
