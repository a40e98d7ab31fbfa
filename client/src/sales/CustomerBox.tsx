// The customer row: search box with its drop-down, the re-choose button and
// the new-customer button.
import { UserPlus, X } from "lucide-react";
import { useEffect, useRef, type KeyboardEvent } from "react";
import { useShellState } from "../shell/context";
import { text } from "../core/wire";
import { customerDisplayName } from "./choices";
import { useCounter, useCounterState } from "./useCounter";

export function CustomerBox() {
  const counter = useCounter();
  const { customerBox } = counter;
  const customer = useShellState((s) => s.customer);
  const searchText = useCounterState((s) => s.customerText);
  const results = useCounterState((s) => s.customerResults);
  const active = useCounterState((s) => s.activeCustomer);
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    list.current?.querySelector("[aria-selected='true']")?.scrollIntoView?.({ block: "nearest" });
  }, [active, results]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (results.length === 0) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      counter.moveCustomer(event.key === "ArrowDown" ? 1 : -1);
    } else if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      const chosen = results[active];
      if (chosen) counter.selectCustomer(chosen);
    }
  };

  return (
    <div className="search-area">
      <div className="row">
        <input
          ref={customerBox}
          className="customer-field"
          value={customer ? customerDisplayName(customer) : searchText}
          placeholder="Cari customer (F2)"
          aria-label="Customer"
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => counter.setCustomerText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        {customer && (
          <>
            <kbd className="key-cap">F2</kbd>
            <button
              type="button"
              className="icon-button round danger"
              title="Pilih ulang customer · F2"
              aria-label="Pilih ulang customer · F2"
              onClick={() => counter.clearCustomer()}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </>
        )}
        <button
          type="button"
          className="icon-button round accent"
          title="Tambah customer"
          aria-label="Tambah customer"
          onClick={() => counter.openNewCustomer()}
        >
          <UserPlus size={16} aria-hidden="true" />
        </button>
      </div>
      {results.length > 0 && !customer && (
        <ul className="results" role="listbox" ref={list} aria-label="Hasil pencarian customer">
          {results.map((c, index) => (
            <li
              key={`${String(c.id)}#${index}`}
              role="option"
              aria-selected={index === active}
              className={index === active ? "active" : undefined}
              onMouseMove={() => index !== active && counter.setActiveCustomer(index)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => counter.selectCustomer(c)}
            >
              <strong>{customerDisplayName(c)}</strong>
              <small>{text(c.address) || text(c.phone)}</small>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
