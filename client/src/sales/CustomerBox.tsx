// The customer row: search box with its drop-down, the re-choose button and
// the new-customer button.
import { UserPlus, X } from "lucide-react";
import { useShellState } from "../shell/context";
import { text } from "../core/wire";
import { customerDisplayName } from "../core/choices";
import { ResultList, resultKeys } from "./ResultList";
import { useCounter, useCounterState } from "./useCounter";
import { IconButton } from "../shell/ui";

export function CustomerBox() {
  const counter = useCounter();
  const { customerBox } = counter;
  const customer = useShellState((s) => s.customer);
  const searchText = useCounterState((s) => s.customerText);
  const results = useCounterState((s) => s.customerResults);
  const active = useCounterState((s) => s.activeCustomer);
  const onKeyDown = resultKeys(
    results.length,
    (step) => counter.moveCustomer(step),
    () => {
      const chosen = results[active];
      if (chosen) counter.selectCustomer(chosen);
    },
  );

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
            <IconButton
              icon={X}
              className="round danger"
              label="Pilih ulang customer · F2"
              title="Pilih ulang customer · F2"
              onClick={() => counter.clearCustomer()}
            />
          </>
        )}
        <IconButton
          icon={UserPlus}
          className="round accent"
          label="Tambah customer"
          title="Tambah customer"
          onClick={() => counter.openNewCustomer()}
        />
      </div>
      {results.length > 0 && !customer && (
        <ResultList
          items={results}
          active={active}
          label="Hasil pencarian customer"
          keyOf={(c) => String(c.id)}
          onPoint={(index) => counter.setActiveCustomer(index)}
          onChoose={(c) => counter.selectCustomer(c)}
        >
          {(c) => (
            <>
              <strong>{customerDisplayName(c)}</strong>
              <small>{text(c.address) || text(c.phone)}</small>
            </>
          )}
        </ResultList>
      )}
    </div>
  );
}
