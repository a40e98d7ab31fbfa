// The catalog layer's working state and actions: the product list of the
// working warehouse (cache first, then the store), its filter and order, the
// active card, the featured flag and the thumbnails. The counter adds what a
// card chooses and searches this list while the store cannot be reached.
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiGetDesktopProducts, apiSetProductFeatured } from "../core/api/catalog";
import { failureTextOr } from "../core/failure";
import { productDisplayName } from "../core/format";
import { cachedThumbnailUrls, cacheThumbnail, readCatalogCache, readThumbnailCache, writeCatalogCache } from "../core/localStore";
import { platform } from "../core/platform";
import { text } from "../core/wire";
import type { Shell, ShellState } from "../shell/shellStore";
import { filterCatalog, indexCatalog, orderCatalog, thumbnailUrl, type Indexed, type Product } from "./products";
import { perShell } from "../shell/perShell";

/** Pause between two batches of six thumbnail downloads. */
export const thumbnailPauseMs = 50;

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

  /** Shows a list; returns it in catalog order. */
  const showCatalog = (products: readonly Product[]): Product[] => {
    const ordered = orderCatalog(products);
    const index = indexCatalog(ordered);
    set((s) => ({
      catalog: products,
      catalogIndex: index,
      catalogShown: filterCatalog(index, s.catalogFilter),
      activeCard: Math.min(s.activeCard, Math.max(0, ordered.length - 1)),
    }));
    return ordered;
  };

  // Thumbnails. A big catalog's pictures would be tens of megabytes, so the
  // cache is not read whole: once per host the addresses it holds are read,
  // and the pictures of the cards on screen are read when they show. Missing
  // ones are downloaded six at a time, in catalog order, by one worker. The
  // screen hears of new pictures at most every 250 ms.
  const thumbnailMap = get().thumbnails as Map<string, string>;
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
      const loaded = await Promise.all(
        batch.map((url) =>
          cacheThumbnail(host, url).then(
            (data) => [url, data] as const,
            () => null,
          ),
        ),
      );
      for (const url of batch) queued.delete(url);
      // Downloads are background work: the cashier's frames come first.
      await new Promise((resolve) => setTimeout(resolve, thumbnailPauseMs));
      for (const entry of loaded) {
        if (!entry) continue;
        thumbnailMap.set(entry[0], entry[1]);
        stored.add(entry[0]);
      }
      publishThumbnails();
    }
    thumbnailQueue.length = 0;
    queued.clear();
  };

  const loadThumbnails = async (host: string, ordered: readonly Product[]) => {
    if (!platform().insideHost) {
      for (const p of ordered) {
        const url = thumbnailUrl(p, host);
        if (url !== "") thumbnailMap.set(url, url);
      }
      publishThumbnails();
      return;
    }
    const stored = await cachedUrls(host);
    for (const p of ordered) {
      const url = thumbnailUrl(p, host);
      if (url === "" || stored.has(url) || queued.has(url)) continue;
      queued.add(url);
      thumbnailQueue.push(url);
    }
    thumbnailWorker ??= downloadThumbnails(host).finally(() => {
      thumbnailWorker = null;
    });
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

  const catalogFailure = (failure: unknown) => actions.showNotice(failureTextOr(failure, "Gagal memuat daftar produk."));

  const loadCatalogAutomatically = async (host: string, warehouseId: string) => {
    const current = session();
    if (!current) return;
    actions.revealSideLayer("catalog");
    set({ catalogLoading: true });
    const stillHere = () => shellState().session?.host === host && shellState().warehouseId === warehouseId;
    try {
      const fromCache = await readCatalogCache(host, warehouseId);
      if (stillHere() && fromCache.length > 0) {
        void loadThumbnails(host, showCatalog(fromCache as Product[]));
      }
      const fresh = (await apiGetDesktopProducts(current, warehouseId)) as Product[];
      if (!stillHere()) return;
      const ordered = showCatalog(fresh);
      await writeCatalogCache(host, warehouseId, fresh).catch(catalogFailure);
      void loadThumbnails(host, ordered);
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
      showCatalog([]);
      actions.showNotice("Pilih gudang sebelum membuka daftar produk.");
      return;
    }
    const host = current.host;
    set({ catalogLoading: true });
    try {
      const fromCache = await readCatalogCache(host, warehouseId);
      if (fromCache.length > 0) {
        const ordered = showCatalog(fromCache as Product[]);
        set({ catalogLoading: false });
        void loadThumbnails(host, ordered);
      }
      const fresh = (await apiGetDesktopProducts(current, warehouseId)) as Product[];
      if (shellState().warehouseId !== warehouseId) return;
      const ordered = showCatalog(fresh);
      await writeCatalogCache(host, warehouseId, fresh);
      void loadThumbnails(host, ordered);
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
    const pair = `${host}\n${s.warehouseId}`;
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
      set((s) => ({ catalogFilter: value, catalogShown: filterCatalog(s.catalogIndex, value), activeCard: 0 }));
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
        showCatalog(list);
        catalog.setFilter("");
        set((s) => ({ catalogScrollTop: s.catalogScrollTop + 1 }));
        const { warehouseId } = shellState();
        if (warehouseId !== "") await writeCatalogCache(current.host, warehouseId, list).catch(() => undefined);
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
      unsubscribeShell();
    },
  };
  // A shell that already holds a session (the catalog came later) loads its list now.
  followPair(shellState());
  return catalog;
}
