// The sales counter's working state and actions: product search, adding,
// the cart's lines, the line editor and the warehouse choice; the catalog
// and the customer box are parts of their own beside it. The cart and the
// selected customer live in the shell's state (other areas read them);
// everything else lives here.
import type { CommandMap } from "../shell/commands";
import { createStore, type StoreApi } from "zustand/vanilla";
import { apiCorrectCart, apiGetProductDetail, apiGetProductLastPrices, apiSearchProducts } from "../core/api/catalog";
import { failureTextOr, storeFailureOf } from "../core/failure";
import type { Intent } from "../core/intents";
import { cashierOf, writePreferences } from "../core/localStore";
import { readLocal, storageKeys } from "../core/webStorage";
import { isRecord, text } from "../core/wire";
import type { Shell } from "../shell/shellStore";
import {
  addedNotice,
  applyCorrection,
  buildLine,
  correctionNotice,
  digitsOf,
  entryFor,
  finishEditedLine,
  isNominal,
  mergeLine,
  steppedUnit,
  withUnit,
  type CartLine,
  type LookupResult,
  type UnitEntry,
} from "./cart";
import { offlineOf } from "./offline";
import { beforeCartLeaves } from "./saleIntent";
import { catalogOf } from "./catalog";
import { customerSearchOf } from "./customerSearch";
import type { Product } from "./products";
import { perShell } from "../shell/perShell";

export const searchDelayMs = 100;
export const addModeKey = storageKeys.addProductMode;

/** Where an add came from: the focus goes back there afterwards. */
export type AddSource = "search" | "catalog";

export interface LineEditor {
  copy: CartLine;
  /** The quantity box's typed text while it is being typed in. */
  typedQty: string | null;
  adding: boolean;
  source: AddSource;
}

export interface CounterState {
  searchText: string;
  results: Product[];
  activeResult: number;
  activeLine: number;
  /** Typed quantity text per line (by `cartId`) while its box is typed in. */
  typedQty: Readonly<Record<string, string>>;
  deleteTarget: string | null;
  editor: LineEditor | null;
  correcting: boolean;
}

function initialCounterState(): CounterState {
  return {
    searchText: "",
    results: [],
    activeResult: 0,
    activeLine: 0,
    typedQty: {},
    deleteTarget: null,
    editor: null,
    correcting: false,
  };
}

export interface Counter {
  store: StoreApi<CounterState>;
  setSearchText(value: string): void;
  moveResult(step: number): void;
  setActiveResult(index: number): void;
  addResult(index?: number): void;
  /** Enter in the search box: acts on the answer to the text now in it. */
  enterSearch(): void;
  /** A scanner's code and Enter: the code replaces the box's text and is searched at once, as a code + Enter. */
  scan(code: string): void;
  clearResults(): void;
  addProduct(row: Product, source: AddSource): Promise<void>;
  lookupProduct(row: Product): Promise<LookupResult>;
  setActiveLine(index: number): void;
  moveActiveLine(step: number): void;
  stepQuantity(step: number, index?: number): void;
  typeQuantity(cartId: string, typed: string): void;
  leaveQuantity(cartId: string): void;
  askDeleteLine(index?: number): void;
  confirmDeleteLine(): void;
  cancelDeleteLine(): void;
  askClearCart(): void;
  confirmClearCart(): void;
  cancelClearCart(): void;
  correctCart(): Promise<void>;
  /** The correction without its closing notice: the corrected lines, or null after a failure (shown). */
  correctLines(): Promise<CartLine[] | null>;
  openEditor(index?: number): void;
  updateEditor(change: Partial<CartLine>, typedQty?: string | null): void;
  chooseEditorUnit(unit: UnitEntry): void;
  stepEditorUnit(step: number): void;
  stepEditorQuantity(step: number): void;
  saveEditor(): void;
  removeEditedLine(): void;
  closeEditor(): void;
  chooseWarehouse(id: string): void;
  chooseBiller(id: string): void;
  /** A new cart took the counter (after a sale, or a held order resumed): no customer search, first line, no typed quantities. */
  startedOver(): void;
  /** The commands the key table and the checkout bar call. */
  commands(): CommandMap;
  dispose(): void;
}

/** The one counter of a shell. */
export const counterOf = perShell(createCounter);

/** No connection, a time-out, or a gateway's 502/503/504 (whatever its body). */
function storeOutOfReach(failure: unknown): boolean {
  const { kind, status } = storeFailureOf(failure);
  return kind === "unreachable" || status === 502 || status === 503 || status === 504;
}

function rowsOf(answer: unknown): Product[] {
  return Array.isArray(answer) ? (answer.filter(isRecord) as Product[]) : [];
}

export function createCounter(shell: Shell): Counter {
  const { actions } = shell;
  // An unknown sale the cashier chose to go past by clearing: set aside when the cart is cleared.
  let passedSale: Intent | null = null;
  const store = createStore<CounterState>()(() => initialCounterState());
  const get = store.getState;
  const set = store.setState;
  const shellState = shell.store.getState;
  // The catalog lives beside the counter: created with it, so that its list loads as soon as a warehouse is chosen.
  const catalog = catalogOf(shell);
  // The customer box too: its choice changes what the search and the lookups ask for.
  const customers = customerSearchOf(shell);
  const cart = () => shellState().cart;
  const setCart = (lines: CartLine[]) => actions.cartChanged(lines);
  const session = () => shellState().session;
  const customerId = () => shellState().customer?.id ?? null;

  let searchTimer: ReturnType<typeof setTimeout> | undefined;
  let searchNumber = 0;
  // The search waiting for its timer, the one whose request is out, and the
  // one the rows shown answer: rows answer the box's text only when theirs
  // is the newest number.
  let waitingSearch: { term: string; number: number } | null = null;
  let sentSearch = 0;
  let rowsSearch = 0;
  const lookupsRunning = new Set<string>();
  let lastMissing = 0;

  const focusSearch = () => actions.focusProductSearch();
  const focusCatalogFilter = () => catalog.focusFilter();
  const activeIndex = () => Math.min(Math.max(0, get().activeLine), Math.max(0, cart().length - 1));

  const releaseKeys = shell.keys.register({
    facts: {
      searchText: () => get().searchText,
      searchResults: () => get().results.length,
      lineEditorNominal: () => {
        const { editor } = get();
        return editor !== null && isNominal(editor.copy);
      },
    },
    busy: { cartCorrection: () => get().correcting },
    subscribe: store.subscribe,
  });

  // ---- product search ----

  const runSearch = async (term: string, number: number) => {
    if (waitingSearch?.number === number) waitingSearch = null;
    const current = session();
    if (!current) return;
    const { warehouseId } = shellState();
    sentSearch = number;
    const offline = offlineOf(shell);
    try {
      // Offline, and when the store cannot be reached, the cached catalog answers.
      const answer = offline.isOffline()
        ? await offline.search(term, catalog.index())
        : await apiSearchProducts(current, term, warehouseId, customerId()).catch(async (failure: unknown) => {
            if (!offline.noteFailure(failure)) throw failure;
            return offline.search(term, catalog.index());
          });
      if (number !== searchNumber) return;
      const rows = rowsOf(answer);
      const [single] = rows;
      if (rows.length === 1 && single) {
        void counter.addProduct(single, "search");
        return;
      }
      rowsSearch = number;
      set({ results: rows, activeResult: 0 });
    } catch (failure) {
      if (number === searchNumber) actions.showNotice(failureTextOr(failure, ""));
    } finally {
      if (sentSearch === number) sentSearch = 0;
    }
  };

  const scheduleSearch = (term: string) => {
    clearTimeout(searchTimer);
    searchNumber += 1;
    waitingSearch = null;
    if (term.trim() === "") {
      set({ results: [], activeResult: 0 });
      return;
    }
    const number = searchNumber;
    waitingSearch = { term, number };
    searchTimer = setTimeout(() => void runSearch(term, number), searchDelayMs);
  };

  // A scanner's Enter comes 10 ms after its last digit, while the rows of
  // the text before still show: it must act on the answer for the code.
  const enterSearch = () => {
    const waiting = waitingSearch;
    if (waiting?.number === searchNumber) {
      clearTimeout(searchTimer);
      void runSearch(waiting.term, waiting.number);
      return;
    }
    // Its answer is on the way and acts by itself.
    if (sentSearch === searchNumber) return;
    const { results, activeResult } = get();
    const row = results[activeResult];
    if (rowsSearch === searchNumber && row) void addProduct(row, "search");
  };

  const clearSearch = () => {
    set({ searchText: "" });
    scheduleSearch("");
  };

  // ---- adding ----

  const lookupProduct = async (row: Product): Promise<LookupResult> => {
    const current = session();
    if (!current) throw new Error("Sesi login tidak tersedia.");
    const { warehouseId } = shellState();
    const customer = customerId();
    const [detail, lastPrices, entries] = await Promise.all([
      apiGetProductDetail(current, row.id as string, warehouseId, customer),
      customer === null ? Promise.resolve([]) : apiGetProductLastPrices(current, row.id as string, customer).catch(() => []),
      // A correction answer that is no success adds the product without correction data.
      apiCorrectCart(current, [row.id as string], warehouseId, "none"),
    ]);
    const units = Array.isArray(detail.available_units) ? detail.available_units.filter(isRecord) : [];
    const withPrices = units.map((unit) => {
      const last = lastPrices.find(
        (p) =>
          isRecord(p) &&
          ((text(p.unit_id) !== "" && text(p.unit_id) === text(unit.unit_id)) ||
            (text(p.unit_code) !== "" && text(p.unit_code) === text(unit.unit_code))),
      );
      return { ...unit, last_customer_price: isRecord(last) ? (last.last_customer_price ?? null) : null };
    });
    return { detail: { ...detail, available_units: withPrices }, correction: entryFor(entries, row.id as string) };
  };

  const focusAfterAdd = (source: AddSource) => (source === "catalog" ? focusCatalogFilter() : focusSearch());

  const addProduct = async (row: Product, source: AddSource) => {
    const edit = readLocal(addModeKey) === "edit";
    const id = text(row.id);
    if (edit && lookupsRunning.has(id)) return;
    if (edit) lookupsRunning.add(id);
    clearSearch();
    try {
      const offline = offlineOf(shell);
      let lookup: LookupResult | null = null;
      try {
        if (!offline.isOffline()) lookup = await lookupProduct(row);
      } catch (failure) {
        // Only a store out of reach turns the counter offline: a detail refused or unreadable adds nothing.
        if (!(storeOutOfReach(failure) && offline.noteFailure(failure))) {
          actions.showNotice(failureTextOr(failure, "Gagal memuat detail produk."));
          return;
        }
      }
      if (shellState().session === null) return;
      // Without the store the line comes from the cached catalog row.
      const line = lookup !== null ? buildLine(row, lookup, Date.now()) : await offline.lineFor(row, catalog.index());
      if (edit) {
        set({ editor: { copy: line, typedQty: null, adding: true, source } });
        actions.openDialog("lineEditor");
        return;
      }
      const merged = mergeLine(cart(), line);
      setCart(merged);
      set({ activeLine: 0 });
      if (merged[0]) actions.showNotice(addedNotice(merged[0]));
      focusAfterAdd(source);
    } finally {
      if (edit) lookupsRunning.delete(id);
    }
  };

  // ---- cart lines ----

  const withoutTyped = (cartId: string) => Object.fromEntries(Object.entries(get().typedQty).filter(([id]) => id !== cartId));

  const replaceLine = (index: number, line: CartLine) => {
    const lines = [...cart()];
    lines[index] = line;
    setCart(lines);
  };

  const stepQuantity = (step: number, index = activeIndex()) => {
    const line = cart()[index];
    if (!line) return;
    set({ typedQty: withoutTyped(line.cartId) });
    replaceLine(index, { ...line, qty: Math.max(1, line.qty + step) });
  };

  const removeLine = (cartId: string) => {
    setCart(cart().filter((l) => l.cartId !== cartId));
    set((s) => ({ typedQty: withoutTyped(cartId), activeLine: Math.min(s.activeLine, Math.max(0, cart().length - 1)) }));
  };

  // ---- the line editor ----

  const editorChange = (change: Partial<LineEditor>) => {
    const editor = get().editor;
    if (editor) set({ editor: { ...editor, ...change } });
  };

  const closeEditor = () => {
    const editor = get().editor;
    set({ editor: null });
    actions.closeDialog("lineEditor");
    if (editor) focusAfterAdd(editor.source);
  };

  const unsubscribeShell = shell.store.subscribe((now, before) => {
    const searchAgain = now.warehouseId !== before.warehouseId || text(now.customer?.id) !== text(before.customer?.id);
    if (searchAgain && get().searchText.trim() !== "") scheduleSearch(get().searchText);
    if (now.cart !== before.cart && get().activeLine >= now.cart.length) set({ activeLine: Math.max(0, now.cart.length - 1) });
    if (now.dialogs !== before.dialogs && !now.dialogs.includes("lineEditor") && get().editor) set({ editor: null });
  });

  const savePreference = (warehouseId: string, billerId: string) => {
    const s = shellState();
    actions.placeChosen({ warehouseId, billerId });
    writePreferences(s.session?.host ?? "", cashierOf(s.config), { warehouseId, billerId }).catch((failure: unknown) =>
      actions.showNotice(failureTextOr(failure, "Gagal menyimpan pilihan POS.")),
    );
  };

  const counter: Counter = {
    store,
    setSearchText(value) {
      set({ searchText: value });
      scheduleSearch(value);
    },
    moveResult(step) {
      set((s) => ({ activeResult: Math.min(Math.max(0, s.activeResult + step), Math.max(0, s.results.length - 1)) }));
    },
    setActiveResult: (index) => set({ activeResult: index }),
    addResult(index) {
      const { results, activeResult } = get();
      const row = results[index ?? activeResult];
      if (row) void addProduct(row, "search");
    },
    enterSearch,
    scan(code) {
      counter.setSearchText(code);
      enterSearch();
      focusSearch();
    },
    clearResults: () => set({ results: [], activeResult: 0 }),
    addProduct,
    lookupProduct,
    setActiveLine: (index) => set({ activeLine: index }),
    moveActiveLine(step) {
      const count = cart().length;
      if (count === 0) return;
      set({ activeLine: Math.min(count - 1, Math.max(0, activeIndex() + step)) });
    },
    stepQuantity,
    typeQuantity(cartId, typed) {
      const digits = digitsOf(typed);
      set((s) => ({ typedQty: { ...s.typedQty, [cartId]: digits } }));
      if (digits === "") return;
      const index = cart().findIndex((l) => l.cartId === cartId);
      const line = cart()[index];
      if (line) replaceLine(index, { ...line, qty: Number(digits) });
    },
    leaveQuantity(cartId) {
      const typed = get().typedQty[cartId];
      set({ typedQty: withoutTyped(cartId) });
      const index = cart().findIndex((l) => l.cartId === cartId);
      const line = cart()[index];
      if (!line) return;
      const value = typed !== undefined && typed !== "" ? Number(typed) : line.qty;
      replaceLine(index, { ...line, qty: Math.max(1, value) });
    },
    askDeleteLine(index) {
      const line = cart()[index ?? activeIndex()];
      if (!line) return;
      set({ deleteTarget: line.cartId });
      actions.openDialog("deleteLineConfirm");
    },
    confirmDeleteLine() {
      const target = get().deleteTarget;
      set({ deleteTarget: null });
      actions.closeDialog("deleteLineConfirm");
      if (target !== null) removeLine(target);
      focusSearch();
    },
    cancelDeleteLine() {
      set({ deleteTarget: null });
      actions.closeDialog("deleteLineConfirm");
    },
    askClearCart() {
      if (cart().length === 0) return;
      beforeCartLeaves(shell, (passed) => {
        passedSale = passed;
        if (cart().length > 0) actions.openDialog("clearCartConfirm");
      });
    },
    cancelClearCart: () => {
      passedSale = null;
      actions.closeDialog("clearCartConfirm");
    },
    confirmClearCart() {
      actions.closeDialog("clearCartConfirm");
      const passed = passedSale;
      passedSale = null;
      if (passed) {
        // The cleared cart and the end of the sale set aside reach the disk together.
        actions
          .settleCartLines(passed, () => [], { keepCustomer: true, dropOrderLink: true })
          .catch((failure: unknown) =>
            actions.showNotice(`Gagal memperbarui catatan lokal transaksi: ${failureTextOr(failure, "SQLite error")}`),
          );
      } else {
        actions.cartEmptied();
      }
      set({ typedQty: {}, activeLine: 0 });
      focusSearch();
    },
    async correctLines() {
      const current = session();
      const lines = cart();
      if (!current || lines.length === 0 || get().correcting) return null;
      set({ correcting: true });
      try {
        const entries = await apiCorrectCart(
          current,
          lines.map((l) => l.id),
          shellState().warehouseId,
        );
        // Applied to the lines as they are now: lines added meanwhile get
        // their entry when there is one, removed lines stay removed.
        const corrected = applyCorrection(cart(), entries);
        setCart(corrected.lines);
        lastMissing = corrected.missing;
        return corrected.lines;
      } catch (failure) {
        offlineOf(shell).noteFailure(failure);
        actions.showNotice(failureTextOr(failure, "Koreksi cart gagal."));
        return null;
      } finally {
        set({ correcting: false });
      }
    },
    async correctCart() {
      const lines = await counter.correctLines();
      if (lines) actions.showNotice(correctionNotice(lines, lastMissing));
    },
    openEditor(index) {
      const line = cart()[index ?? activeIndex()];
      if (!line) return;
      set({ editor: { copy: { ...line }, typedQty: null, adding: false, source: "search" } });
      actions.openDialog("lineEditor");
    },
    updateEditor(change, typedQty) {
      const editor = get().editor;
      if (!editor) return;
      editorChange({ copy: { ...editor.copy, ...change }, ...(typedQty !== undefined ? { typedQty } : {}) });
    },
    chooseEditorUnit(unit) {
      const editor = get().editor;
      if (editor) editorChange({ copy: withUnit(editor.copy, unit) });
    },
    stepEditorUnit(step) {
      const editor = get().editor;
      const unit = editor ? steppedUnit(editor.copy, step) : undefined;
      if (editor && unit) editorChange({ copy: withUnit(editor.copy, unit) });
    },
    stepEditorQuantity(step) {
      const editor = get().editor;
      if (!editor || isNominal(editor.copy)) return;
      const typed = editor.typedQty !== null ? Number(editor.typedQty || "0") : editor.copy.qty;
      editorChange({ copy: { ...editor.copy, qty: Math.max(1, typed + step) }, typedQty: null });
    },
    saveEditor() {
      const editor = get().editor;
      if (!editor) return;
      const done = finishEditedLine(editor.copy, editor.typedQty);
      if ("refused" in done) {
        actions.showNotice(done.refused);
        return;
      }
      if (editor.adding) {
        setCart(mergeLine(cart(), done.line));
        set({ activeLine: 0 });
      } else {
        const index = cart().findIndex((l) => l.cartId === done.line.cartId);
        if (index >= 0) replaceLine(index, done.line);
      }
      closeEditor();
    },
    removeEditedLine() {
      const editor = get().editor;
      if (!editor || editor.adding) return;
      removeLine(editor.copy.cartId);
      closeEditor();
    },
    closeEditor,
    chooseWarehouse: (id) => savePreference(id, shellState().billerId),
    chooseBiller: (id) => savePreference(shellState().warehouseId, id),
    commands() {
      return {
        ...customers.commands(),
        "search.clearResults": () => counter.clearResults(),
        "search.scan": (code) => counter.scan(String(code)),
        "cart.correct": () => void counter.correctCart(),
        // Up and Down move the active line, Enter opens its editor.
        "cart.pick": (arg) => (arg === "edit" ? counter.openEditor() : counter.moveActiveLine(Number(arg))),
        "cart.quantity": (arg) => stepQuantity(Number(arg)),
        "lineEditor.open": () => counter.openEditor(),
        "lineEditor.unit": (arg) => counter.stepEditorUnit(Number(arg)),
        "lineEditor.quantity": (arg) => counter.stepEditorQuantity(Number(arg)),
        "lineEditor.save": () => counter.saveEditor(),
        "lineEditor.close": () => closeEditor(),
        "deleteLine.ask": () => counter.askDeleteLine(),
        "deleteLine.confirm": () => counter.confirmDeleteLine(),
        "deleteLine.cancel": () => counter.cancelDeleteLine(),
        "clearCart.ask": () => counter.askClearCart(),
        "clearCart.confirm": () => counter.confirmClearCart(),
        "clearCart.cancel": () => counter.cancelClearCart(),
        "warehouseBiller.open": () => actions.openDialog("warehouseBiller"),
        "scanner.open": () => actions.openDialog("barcodeScanner"),
      };
    },
    startedOver() {
      set({ activeLine: 0, typedQty: {} });
      customers.startedOver();
    },
    dispose() {
      clearTimeout(searchTimer);
      releaseKeys();
      unsubscribeShell();
      catalog.dispose();
      customers.dispose();
    },
  };
  // The shell's one counter from now on (a test may make its own).
  counterOf.adopt(shell, counter);
  return counter;
}
