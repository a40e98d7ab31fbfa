// The product search box and its result list. Up and Down belong to the box
// while results show, Enter always (it acts on the answer to the text in the
// box, never on older rows); Escape with results is the key table's.
import { ScanBarcode } from "lucide-react";
import { useEffect, type KeyboardEvent } from "react";
import { formatNumber, productDisplayName } from "../core/format";
import { entryOf, placeholderOf } from "../shell/commandCatalogue";
import { useShellActions, useShellInstance } from "../shell/context";
import { codeOf, priceOf, productKey } from "./products";
import { ResultList, resultKeys } from "./ResultList";
import { useCounter, useCounterState } from "./useCounter";
import { IconButton } from "../shell/ui";

export function ProductSearch({ children }: { children?: React.ReactNode }) {
  const counter = useCounter();
  const { productSearch } = useShellInstance();
  const actions = useShellActions();
  const value = useCounterState((s) => s.searchText);
  const results = useCounterState((s) => s.results);
  const active = useCounterState((s) => s.activeResult);

  // Focused when the cashier screen opens.
  useEffect(() => {
    productSearch.current?.focus();
  }, [productSearch]);
  const rowKeys = resultKeys(
    results.length,
    (step) => counter.moveResult(step),
    () => counter.enterSearch(),
  );
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") {
      rowKeys(event);
    } else if (!event.nativeEvent.isComposing) {
      event.preventDefault();
      if (!event.repeat) counter.enterSearch();
    }
  };

  return (
    <div className="search-area">
      <div className="row">
        <input
          ref={productSearch}
          className="product-search"
          data-key-role="product-search"
          placeholder={placeholderOf(entryOf("search.focus"))}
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
        <IconButton
          icon={ScanBarcode}
          size={18}
          className="round"
          label="Scan barcode dengan kamera"
          title="Scan barcode dengan kamera"
          onClick={() => actions.run("scanner.open")}
        />
      </div>
      {results.length > 0 && (
        <ResultList
          items={results}
          active={active}
          label="Hasil pencarian produk"
          id="product-results"
          keyOf={productKey}
          onPoint={(index) => counter.setActiveResult(index)}
          onChoose={(_row, index) => counter.addResult(index)}
        >
          {(row) => (
            <>
              <strong>{productDisplayName(row)}</strong>
              <small>
                {codeOf(row)} · Rp {formatNumber(priceOf(row))}
              </small>
            </>
          )}
        </ResultList>
      )}
    </div>
  );
}
