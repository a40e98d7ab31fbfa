// The customer box at the counter: searching the store's customers as the
// cashier types, choosing one (or none) for the sale, and the new-customer
// form, whose creation is a money call (its key keeps a lost answer from
// making two customers). The chosen customer lives in the shell's state.
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiCreateCustomer, apiGetCustomerFormConfig, apiSearchCustomers } from "../core/api/customers";
import type { Customer } from "../core/choices";
import { failureTextOr } from "../core/failure";
import { normalizePhone } from "../core/format";
import { intentFailureText } from "../core/intents";
import type { Field } from "../core/transport";
import type { CommandMap } from "../shell/commands";
import { answersThis, beforeAbandoning, sendMoneyCall, withSession, type EarlierCall } from "../shell/moneyCalls";
import { perShell } from "../shell/perShell";
import type { Shell } from "../shell/shellStore";
import { busyMark } from "../shell/busyMark";
import { digitsOf } from "./cart";
import {
  customerFormProblem,
  customerFormWire,
  emptyCustomerForm,
  formGroups,
  selectedAfterCreate,
  type CustomerForm,
} from "./customers";

export const customerSearchDelayMs = 180;

export interface CustomerSearchState {
  customerText: string;
  customerResults: Customer[];
  activeCustomer: number;
  customerForm: CustomerForm;
  customerSaving: boolean;
  customerFormConfig: Record<string, unknown>;
}

export interface CustomerSearch {
  store: StoreApi<CustomerSearchState>;
  /** The box's input, when the cashier screen shows it. */
  customerBox: { current: HTMLInputElement | null };
  setCustomerText(value: string): void;
  moveCustomer(step: number): void;
  setActiveCustomer(index: number): void;
  selectCustomer(customer: Customer): void;
  clearCustomer(): void;
  openNewCustomer(): void;
  setCustomerField(field: keyof CustomerForm, value: string): void;
  saveCustomer(): Promise<void>;
  /** Closes the new-customer form, asking first about a creation whose outcome is not known. */
  closeNewCustomer(): void;
  /** A new cart took the counter: no customer search under way. */
  startedOver(): void;
  commands(): CommandMap;
  dispose(): void;
}

export const customerSearchOf = perShell(createCustomerSearch);

export function createCustomerSearch(shell: Shell): CustomerSearch {
  const { actions } = shell;
  const store = createStore<CustomerSearchState>()(() => ({
    customerText: "",
    customerResults: [],
    activeCustomer: 0,
    customerForm: emptyCustomerForm(),
    customerSaving: false,
    customerFormConfig: {},
  }));
  const get = store.getState;
  const set = store.setState;
  const markBusy = busyMark(store, "customerSaving");
  const session = () => shell.store.getState().session;
  const shellState = shell.store.getState;
  const customerBox: { current: HTMLInputElement | null } = { current: null };
  const focusSearch = () => actions.focusProductSearch();
  let customerTimer: ReturnType<typeof setTimeout> | undefined;
  let customerSearch = 0;
  const releaseKeys = shell.keys.register({ busy: { customerSaving: () => get().customerSaving }, subscribe: store.subscribe });

  const customerNameOf = (request: unknown) => {
    const fields = Array.isArray(request) ? (request as Field[]) : [];
    return String(fields.find(([name]) => name === "name")?.[1] ?? "");
  };
  // A new customer as a money call: its key keeps a lost answer from making two customers.
  const customerCall = (): EarlierCall<Record<string, unknown>> => ({
    kind: "customer",
    send: (request, key) => withSession(shell, (s) => apiCreateCustomer(s, request as Field[], key)),
    describe: (stored) => `Pelanggan baru ${customerNameOf(stored.request)}`.trim(),
    check: null,
    done(result) {
      if (result.status === "success")
        actions.showNotice(`Pelanggan baru sebelumnya (${customerNameOf(result.intent.request)}) tersimpan.`);
      else if (result.status !== "busy") actions.showNotice(intentFailureText(result, "Gagal menambah pelanggan."));
    },
  });

  const box: CustomerSearch = {
    store,
    customerBox,
    setCustomerText(value) {
      if (shellState().customer) actions.customerChosen(null);
      set({ customerText: value, activeCustomer: 0 });
      clearTimeout(customerTimer);
      // Every change takes a new number: an answer to an older text, or one
      // that arrives after a choice, is dropped.
      customerSearch += 1;
      const number = customerSearch;
      if (value.trim().length < 2 || !session()) {
        set({ customerResults: [] });
        return;
      }
      customerTimer = setTimeout(async () => {
        const current = session();
        if (!current) return;
        try {
          const answer = await apiSearchCustomers(current, value);
          if (number !== customerSearch) return;
          set({ customerResults: answer as Customer[], activeCustomer: 0 });
        } catch (failure) {
          if (number === customerSearch) actions.showNotice(failureTextOr(failure, ""));
        }
      }, customerSearchDelayMs);
    },
    moveCustomer(step) {
      set((s) => ({
        activeCustomer: Math.min(Math.max(0, s.activeCustomer + step), Math.max(0, s.customerResults.length - 1)),
      }));
    },
    setActiveCustomer: (index) => set({ activeCustomer: index }),
    selectCustomer(customer) {
      clearTimeout(customerTimer);
      customerSearch += 1;
      actions.customerChosen(customer);
      set({ customerText: "", customerResults: [], activeCustomer: 0 });
      focusSearch();
    },
    clearCustomer() {
      clearTimeout(customerTimer);
      customerSearch += 1;
      actions.customerChosen(null);
      set({ customerText: "", customerResults: [], activeCustomer: 0 });
      setTimeout(() => customerBox.current?.focus(), 0);
    },
    openNewCustomer() {
      actions.openDialog("newCustomer");
      const current = session();
      if (!current) return;
      apiGetCustomerFormConfig(current).then(
        (config) => set((s) => ({ customerFormConfig: config, customerForm: { ...s.customerForm, ...formGroups(config) } })),
        (failure: unknown) => actions.showNotice(failureTextOr(failure, "Gagal memuat form pelanggan.")),
      );
    },
    setCustomerField(field, value) {
      const cleaned = field === "phone" ? normalizePhone(value) : field === "payment_term" ? digitsOf(value) : value;
      set((s) => ({ customerForm: { ...s.customerForm, [field]: cleaned } }));
    },
    async saveCustomer() {
      const { customerForm: form, customerSaving, customerFormConfig } = get();
      const current = session();
      if (customerSaving || !current) return;
      const problem = customerFormProblem(form);
      if (problem) {
        actions.showNotice(problem);
        return;
      }
      const subject = actions.dialogOpening("newCustomer");
      await markBusy(() =>
        sendMoneyCall(shell, {
          ...customerCall(),
          busy: markBusy,
          subject,
          request: customerFormWire(form, customerFormConfig),
          done(result) {
            if (result.status !== "success" || !answersThis(result, subject)) return customerCall().done(result);
            actions.customerChosen(selectedAfterCreate(result.answer, form));
            set({ customerText: "", customerResults: [], customerForm: emptyCustomerForm() });
            actions.closeDialog("newCustomer");
            actions.showNotice("Pelanggan berhasil ditambahkan dan dipilih.");
            focusSearch();
          },
        }),
      );
    },
    closeNewCustomer() {
      if (get().customerSaving) return;
      void beforeAbandoning(shell, "customer", customerCall(), () => actions.closeDialog("newCustomer"));
    },
    startedOver() {
      clearTimeout(customerTimer);
      customerSearch += 1;
      set({ customerText: "", customerResults: [] });
    },
    commands: () => ({
      "customer.clear": () => box.clearCustomer(),
      "customer.save": () => void box.saveCustomer(),
      "newCustomer.close": () => box.closeNewCustomer(),
    }),
    dispose() {
      clearTimeout(customerTimer);
      releaseKeys();
    },
  };
  return box;
}
