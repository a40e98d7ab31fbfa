// The product search box and its result list. Up, Down and Enter belong to
// the box while results show; Escape with results is the key table's.
import { ScanBarcode } from "lucide-react";
import { useEffect, useRef, type KeyboardEvent } from "react";
import { formatNumber, productDisplayName } from "../core/format";
import { useShellActions, useShellInstance } from "../shell/context";
import { codeOf, priceOf, productKey } from "./products";
import { useCounter, useCounterState } from "./useCounter";

export function ProductSearch({ children }: { children?: React.ReactNode }) {
  const counter = useCounter();
  const { productSearch } = useShellInstance();
  const actions = useShellActions();
  const value = useCounterState((s) => s.searchText);
  const results = useCounterState((s) => s.results);
  const active = useCounterState((s) => s.activeResult);
  const list = useRef<HTMLUListElement>(null);

  // Focused when the cashier screen opens.
  useEffect(() => {
    productSearch.current?.focus();
  }, [productSearch]);
  useEffect(() => {
    list.current?.querySelector("[aria-selected='true']")?.scrollIntoView?.({ block: "nearest" });
  }, [active, results]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (results.length === 0) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      counter.moveResult(event.key === "ArrowDown" ? 1 : -1);
    } else if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      counter.addResult();
    }
  };

  return (
    <div className="search-area">
      <div className="row">
        <input
          ref={productSearch}
          className="product-search"
          data-key-role="product-search"
          placeholder="Cari produk / scan barcode (F1)"
          aria-label="Cari produk"
          autoComplete="off"
          spellCheck={false}
          value={value}
          onChange={(e) => counter.setSearchText(e.target.value)}
          onKeyDown={onKeyDown}
          aria-controls="product-results"
          aria-expanded={results.length > 0}
        />
        {children}
        <button
          type="button"
          className="icon-button round"
          title="Scan barcode dengan kamera"
          aria-label="Scan barcode dengan kamera"
          onClick={() => actions.run("scanner.open")}
        >
          <ScanBarcode size={18} aria-hidden="true" />
        </button>
      </div>
      {results.length > 0 && (
        <ul className="results" id="product-results" role="listbox" ref={list} aria-label="Hasil pencarian produk">
          {results.map((row, index) => (
            <li
              key={`${productKey(row)}#${index}`}
              role="option"
              aria-selected={index === active}
              className={index === active ? "active" : undefined}
              onMouseMove={() => index !== active && counter.setActiveResult(index)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => counter.addResult(index)}
            >
              <strong>{productDisplayName(row)}</strong>
              <small>
                {codeOf(row)} · Rp {formatNumber(priceOf(row))}
              </small>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
