// The customer row: search box with its drop-down, the re-choose button and
// the new-customer button.
import { UserPlus, X } from "lucide-react";
import { entryOf, placeholderOf, titleOf } from "../shell/commandCatalogue";
import { useShellState } from "../shell/context";
import { text } from "../core/wire";
import { customerDisplayName } from "../core/choices";
import { ResultList, resultKeys } from "./ResultList";
import { useCustomerSearch, useCustomerSearchState } from "./useCounter";
import { IconButton } from "../shell/ui";

const reChoose = entryOf("customer.clear");

export function CustomerBox() {
  const customers = useCustomerSearch();
  const { customerBox } = customers;
  const customer = useShellState((s) => s.customer);
  const searchText = useCustomerSearchState((s) => s.customerText);
  const results = useCustomerSearchState((s) => s.customerResults);
  const active = useCustomerSearchState((s) => s.activeCustomer);
  const onKeyDown = resultKeys(
    results.length,
    (step) => customers.moveCustomer(step),
    () => {
      const chosen = results[active];
      if (chosen) customers.selectCustomer(chosen);
    },
  );

  return (
    <div className="search-area">
      <div className="row">
        <input
          ref={customerBox}
          className="customer-field"
          value={customer ? customerDisplayName(customer) : searchText}
          placeholder={placeholderOf(reChoose)}
          aria-label="Customer"
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => customers.setCustomerText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        {customer && (
          <>
            <kbd className="key-cap">{reChoose.keys}</kbd>
            <IconButton
              icon={X}
              className="round danger"
              label={titleOf(reChoose)}
              title={titleOf(reChoose)}
              onClick={() => customers.clearCustomer()}
            />
          </>
        )}
        <IconButton
          icon={UserPlus}
          className="round accent"
          label="Tambah customer"
          title="Tambah customer"
          onClick={() => customers.openNewCustomer()}
        />
      </div>
      {results.length > 0 && !customer && (
        <ResultList
          items={results}
          active={active}
          label="Hasil pencarian customer"
          keyOf={(c) => String(c.id)}
          onPoint={(index) => customers.setActiveCustomer(index)}
          onChoose={(c) => customers.selectCustomer(c)}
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
