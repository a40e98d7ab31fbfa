// The catalog layer: filter box over a grid of product cards. Only the cards
// in view are drawn, so 60,000 products cost what a screenful costs.
import { Star } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { formatNumber, productDisplayName } from "../core/format";
import { text } from "../core/wire";
import { useStore } from "zustand";
import type { LayerScreenProps } from "../shell/layers";
import { useShellInstance, useShellState } from "../shell/context";
import { catalogOf, type Catalog, type CatalogState } from "./catalog";
import type { Counter } from "./counter";
import { initialOf, priceOf, stockOf, thumbnailOf, type Product } from "./products";
import { useCounter } from "./useCounter";

const cardWidth = 148;
const rowHeight = 196;
const gap = 10;
const overscanRows = 2;

function useCatalog(): Catalog {
  return catalogOf(useShellInstance());
}

function useCatalogState<T>(select: (state: CatalogState) => T): T {
  return useStore(useCatalog().store, select);
}

export function gridColumns(width: number): number {
  return Math.max(1, Math.floor((width + gap) / (cardWidth + gap)));
}

/** The picture over a card's letter: hidden while its source fails to load, so the letter shows. */
export function CardPicture({ source }: { source: string }) {
  // The failure belongs to one source: the cached picture that comes after a
  // failed remote address (or a card that now shows another product) is shown.
  const [failed, setFailed] = useState("");
  if (source === "" || source === failed) return null;
  return <img src={source} alt="" loading="lazy" onError={() => setFailed(source)} />;
}

// A card is drawn in a slot that keeps its element while the list under it
// changes (a filter keystroke, a scroll): the browser updates a few texts
// instead of building the cards again.
const Card = memo(function Card({
  product,
  index,
  active,
  image,
  counter,
  catalog,
  top,
  left,
}: {
  product: Product;
  index: number;
  active: boolean;
  image: string;
  counter: Counter;
  catalog: Catalog;
  top: number;
  left: number;
}) {
  const name = productDisplayName(product);
  return (
    <button
      type="button"
      role="option"
      aria-selected={active}
      className={active ? "product-card active" : "product-card"}
      style={{ top, left, width: cardWidth, height: rowHeight - gap }}
      title={`Tambahkan ${name}`}
      data-product-id={text(product.id)}
      onMouseMove={() => !active && catalog.setActiveCard(index)}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => void counter.addProduct(product, "catalog")}
      onContextMenu={(e) => {
        e.preventDefault();
        catalog.openFeaturedMenu(product, e.clientX, e.clientY);
      }}
    >
      <span className="thumb" aria-hidden="true">
        {initialOf(product)}
        <CardPicture source={image} />
      </span>
      <span className="name">
        {name}
        {text(product.featured) === "1" && <Star size={12} className="star" aria-label="Featured" />}
      </span>
      <span className="price">Rp{formatNumber(priceOf(product))}</span>
      <span className="stock">Stok {formatNumber(stockOf(product))}</span>
    </button>
  );
});

function FeaturedMenu() {
  const catalog = useCatalog();
  const menu = useCatalogState((s) => s.featuredMenu);
  useEffect(() => {
    if (!menu) return;
    const close = () => catalog.closeFeaturedMenu();
    window.addEventListener("mousedown", close);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("mousedown", close);
      window.removeEventListener("blur", close);
    };
  }, [catalog, menu]);
  if (!menu) return null;
  // On the page itself: the layer is a box of its own, which would place and clip a menu at the pointer.
  return createPortal(
    <div className="context-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
      <button
        type="button"
        role="menuitem"
        onMouseDown={(e) => e.stopPropagation()}
        onClick={() => void catalog.toggleFeatured(menu.product)}
      >
        {text(menu.product.featured) === "1" ? "Hentikan Featured" : "Tambahkan ke Featured"}
      </button>
    </div>,
    document.body,
  );
}

export function CatalogLayer({ opening }: LayerScreenProps) {
  const counter = useCounter();
  const catalog = useCatalog();
  const { filterBox } = catalog;
  const host = useShellState((s) => s.session?.host ?? "");
  const shown = useCatalogState((s) => s.catalogShown);
  const filter = useCatalogState((s) => s.catalogFilter);
  const loading = useCatalogState((s) => s.catalogLoading);
  const active = useCatalogState((s) => s.activeCard);
  const thumbnails = useCatalogState((s) => s.thumbnails);
  // The map grows in place; its version makes the visible cards look again.
  useCatalogState((s) => s.thumbnailsVersion);
  const scrollTopRequest = useCatalogState((s) => s.catalogScrollTop);
  const grid = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ width: 0, height: 0, top: 0 });

  // A manual opening loads; the automatic road has loaded already.
  useEffect(() => {
    catalog.opened(opening);
  }, [catalog, opening]);
  useEffect(() => () => catalog.closeFeaturedMenu(), [catalog]);

  useLayoutEffect(() => {
    const element = grid.current;
    if (!element) return;
    const measure = () =>
      setView((v) => ({ ...v, width: element.clientWidth, height: element.clientHeight, top: element.scrollTop }));
    measure();
    if (typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", measure);
      return () => window.removeEventListener("resize", measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const columns = gridColumns(view.width);
  // The active card stays in view.
  useEffect(() => {
    const element = grid.current;
    if (!element) return;
    const row = Math.floor(active / columns);
    const top = row * rowHeight;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + rowHeight > element.scrollTop + element.clientHeight)
      element.scrollTop = top + rowHeight - element.clientHeight;
  }, [active, columns]);
  useEffect(() => {
    if (scrollTopRequest > 0) grid.current?.scrollTo({ top: 0, behavior: "smooth" });
  }, [scrollTopRequest]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const moves: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns };
    const move = moves[event.key];
    if (move !== undefined) {
      event.preventDefault();
      catalog.setActiveCard(active + move);
    } else if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      const product = shown[active];
      if (product) void counter.addProduct(product, "catalog");
    }
  };

  const rows = Math.ceil(shown.length / columns);
  const firstRow = Math.max(0, Math.floor(view.top / rowHeight) - overscanRows);
  // Before the first measurement (or without layout) a screenful is drawn.
  const height = view.height > 0 ? view.height : 800;
  const lastRow = Math.min(rows, Math.ceil((view.top + height) / rowHeight) + overscanRows);
  const cards = [];
  const visibleUrls: string[] = [];
  const first = firstRow * columns;
  const end = Math.min(shown.length, lastRow * columns);
  // Slots by position modulo the drawn count: a scroll moves a card's slot only when it leaves the view.
  const slots = Math.max(1, (lastRow - firstRow) * columns);
  for (let index = first; index < end; index += 1) {
    const product = shown[index];
    if (!product) continue;
    const url = thumbnailOf(product, host);
    visibleUrls.push(url);
    cards.push(
      <Card
        key={index % slots}
        product={product}
        index={index}
        active={index === active}
        image={url === "" ? "" : (thumbnails.get(url) ?? url)}
        counter={counter}
        catalog={catalog}
        top={Math.floor(index / columns) * rowHeight}
        left={(index % columns) * (cardWidth + gap)}
      />,
    );
  }

  const visibleKey = visibleUrls.join("\n");
  useEffect(() => {
    if (visibleKey !== "") void catalog.showThumbnails(visibleKey.split("\n"));
  }, [catalog, visibleKey]);

  return (
    <div className="catalog">
      <p className="catalog-head">
        <strong data-catalog-count>{shown.length} produk</strong>
        <small className="muted">Klik pada produk untuk menambahkan ke cart</small>
      </p>
      <input
        ref={filterBox}
        className="catalog-filter"
        placeholder="Cari nama atau kode produk"
        aria-label="Cari nama atau kode produk"
        autoComplete="off"
        spellCheck={false}
        value={filter}
        onChange={(e) => catalog.setFilter(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <div
        className="catalog-grid"
        ref={grid}
        role="listbox"
        aria-label="Daftar produk"
        onScroll={(e) => {
          const top = e.currentTarget.scrollTop;
          setView((v) => (v.top === top ? v : { ...v, top }));
        }}
      >
        {loading && shown.length === 0 ? (
          <p className="muted">Memuat produk…</p>
        ) : shown.length === 0 ? (
          <p className="muted">Produk tidak ditemukan.</p>
        ) : (
          <div className="catalog-space">
            {cards}
            {/* The list's full height is set by a mark at its end: a height on the box itself
                would lay out and repaint every card whenever a keystroke changes the count. */}
            <span className="catalog-end" aria-hidden="true" style={{ top: rows * rowHeight - 1 }} />
          </div>
        )}
      </div>
      {loading && shown.length > 0 && <p className="loading-strip">Memuat produk…</p>}
      <FeaturedMenu />
    </div>
  );
}
