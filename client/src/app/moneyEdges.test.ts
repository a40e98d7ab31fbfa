// An operation whose outcome is not known outlives the moment that made it
// (a restart, a logout, another cashier, the offline outbox): sent again it
// is settled as itself, never taken for the operation at hand.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { expensesOf } from "../backoffice/expenses";
import { customerSearchOf } from "../sales/customerSearch";
import { cartLine } from "../sales/testing/cartLine";
import { moneyWorld, type MoneyWorld } from "./testing/moneyWorld";

let world: MoneyWorld;

beforeEach(async () => {
  world = moneyWorld();
  await world.start();
  await world.signIn("ani");
}, 60_000);
afterEach(() => world.shutdown());

const openRegister = async (amount = 100000) => {
  const failure = await world.app().register.openRegister(amount, "");
  await world.idle();
  return failure;
};

const closeRegister = async (cash?: number) => {
  const { register } = world.app();
  register.prepareClose();
  if (cash !== undefined) register.set({ closeCash: String(cash) });
  await register.close();
  await world.idle();
};

// Restarts and sign-ins on a loaded machine take a while.
const slow = { timeout: 60_000 };

describe("an earlier attempt settled as itself", slow, () => {
  it("1. a close whose answer was lost, replayed after a restart and a new day's register, leaves today's register open and says so", async () => {
    await openRegister();
    world.store.faults.push("lost");
    await closeRegister(111000);
    expect(world.store.open.get("ani")).toBe(false);
    await world.restart();
    expect(world.gateShown()).toBe(true);
    await openRegister(50000);
    expect([world.store.open.get("ani"), world.gateShown()]).toEqual([true, false]);

    world.app().register.prepareClose();
    world.app().register.set({ closeCash: "222000" });
    await world.app().register.close();
    expect(world.question()?.what).toContain("Tutup kasir, tunai Rp111.000");
    await world.enterOnQuestion();
    // The old close was replayed: today's register is still open, and the cashier is told.
    expect(world.store.registerCalls.filter((c) => c.kind === "close")).toHaveLength(1);
    expect(world.store.open.get("ani")).toBe(true);
    expect(world.gateShown()).toBe(false);
    expect(world.notice()).toBe(
      "Penutupan kasir sebelumnya (tunai Rp111.000) tersimpan. Kasir saat ini masih terbuka: hitung lalu tutup kasir sekali lagi.",
    );
    expect(world.app().shell.store.getState().dialogs).toContain("closeRegister");
    // The real close goes under a new key.
    await world.app().register.close();
    await world.idle();
    expect([world.store.open.get("ani"), world.gateShown()]).toEqual([false, true]);
    expect(world.notice()).toMatch(/^Kasir berhasil ditutup/);
  });

  it("2. an open whose answer was lost, replayed after the register was closed elsewhere, leaves the gate up", async () => {
    world.store.faults.push("lost");
    expect(await openRegister()).toMatch(/mungkin sudah tersimpan/);
    world.store.open.set("ani", false);
    await world.restart();
    await openRegister(75000);
    expect(world.question()?.what).toBe("Buka kasir, saldo awal Rp100.000");
    await world.enterOnQuestion();
    expect(world.gateShown()).toBe(true);
    expect(world.notice()).toBe(
      "Pembukaan kasir sebelumnya (saldo awal Rp100.000) tersimpan. Belum ada kasir yang terbuka: buka kasir sekali lagi.",
    );
    expect(await openRegister(75000)).toBe("");
    expect([world.store.open.get("ani"), world.gateShown()]).toEqual([true, false]);
  });

  it("3. a later payment whose answer was lost is reported as itself; the payment at hand stays unsent in its dialog", async () => {
    await openRegister();
    const pay = async (saleId: number, amount: number) => {
      const { history } = world.app();
      await history.openPayment({ id: saleId, reference_no: `SALE/${saleId}`, grand_total: 100000, paid: 0 });
      history.store.setState((s) => ({ entry: { ...s.entry, amount: String(amount), method: "cash" } }));
      await history.save();
      await world.idle();
    };
    world.store.faults.push("lost");
    await pay(12, 30000);
    await world.restart();
    await pay(15, 50000);
    await world.enterOnQuestion();
    expect(world.notice()).toBe("Pembayaran sebelumnya (Rp30.000 untuk SALE/12) tersimpan.");
    expect(world.store.payments.map((p) => [p.saleId, p.amount])).toEqual([["12", 30000]]);
    expect(world.app().shell.store.getState().dialogs).toContain("salePayment");
    // Sent by the cashier: now under its own key.
    await world.app().history.save();
    await world.idle();
    expect(world.store.payments.map((p) => [p.saleId, p.amount])).toEqual([
      ["12", 30000],
      ["15", 50000],
    ]);
    expect(world.notice()).toBe("Pembayaran penjualan berhasil disimpan.");
  });

  it.each([
    {
      what: "cash added",
      path: "/go-api/pos/register/add-cash",
      dialog: "addRegisterCash" as const,
      enter: async (amount: number) => {
        world.app().register.set({ addAmount: String(amount), addNote: "" });
        await world.app().register.addCash();
      },
      said: "Tambah uang kasir sebelumnya (Rp25.000) tersimpan.",
    },
    {
      what: "an expense",
      path: "/go-api/expenses",
      dialog: "newExpense" as const,
      enter: async (amount: number) => {
        const expenses = expensesOf(world.app().shell);
        expenses.store.setState((s) => ({ form: { ...s.form, categoryId: "1", warehouseId: "1", amount: String(amount) } }));
        await expenses.save();
      },
      said: "Pengeluaran sebelumnya (Rp25.000) tersimpan.",
    },
    {
      what: "a new customer",
      path: "/go-api/customers",
      dialog: "newCustomer" as const,
      enter: async (amount: number) => {
        const box = customerSearchOf(world.app().shell);
        const name = amount === 25000 ? "Sari" : "Tono";
        for (const [field, value] of Object.entries({
          company: name,
          name,
          phone: "081234567890",
          address: "Jl. Mawar",
          city: "Bogor",
        }))
          box.setCustomerField(field as "name", value);
        await box.saveCustomer();
      },
      said: "Pelanggan baru sebelumnya (Sari) tersimpan.",
    },
  ])(
    "3b. $what whose answer was lost is reported as itself after a restart; the entry at hand stays unsent",
    async ({ path, dialog, enter, said }) => {
      await openRegister();
      world.app().shell.actions.openDialog(dialog);
      world.store.faults.push("lost");
      await enter(25000);
      await world.idle();
      await world.restart();
      world.app().shell.actions.openDialog(dialog);
      await enter(40000);
      await world.enterOnQuestion();
      expect(world.notice()).toBe(said);
      expect(world.store.records.filter((r) => r.path === path)).toHaveLength(1);
      expect(world.app().shell.store.getState().dialogs).toContain(dialog);
      // Sent by the cashier now, under a key of its own.
      await enter(40000);
      await world.idle();
      expect(world.store.records.filter((r) => r.path === path)).toHaveLength(2);
      expect(world.app().shell.store.getState().dialogs).not.toContain(dialog);
    },
  );

  it("4. a sale answered after a logout settles the cart of the host that sent it: the next sign-in finds no sold line", async () => {
    await openRegister();
    world.scan(1, 2);
    const { payment } = world.app();
    await payment.openPayment();
    // The store takes its time: the cashier logs out meanwhile.
    const release = world.holdAnswers();
    const sending = payment.submitSale();
    await world.sentTo("/go-api/pos/sales");
    await world.logout();
    release();
    await sending;
    await world.idle();
    expect(world.store.sales).toHaveLength(1);
    expect(world.intents()).toEqual([]);
    await world.signIn("ani");
    expect(world.cart()).toEqual([]);
  });

  it("4b. a sale answered while the next cashier's sign-in brings the kept cart back takes its lines from that cart", async () => {
    await openRegister();
    world.scan(1, 2);
    const { payment } = world.app();
    await payment.openPayment();
    const release = world.holdAnswers();
    const sending = payment.submitSale();
    await world.sentTo("/go-api/pos/sales");
    world.scan(2);
    await world.logout();
    // The answer comes while Budi's sign-in is still reading the kept cart back.
    const reading = world.holdCartReads();
    await world.signIn("budi", "budi", () => {
      release();
      setTimeout(reading, 30);
    });
    await sending;
    await world.idle();
    expect([world.store.sales.length, world.intents()]).toEqual([1, []]);
    expect(world.cart().map((l) => [l.id, l.qty])).toEqual([[2, 1]]);
  });

  it("4c. a register open answered after the next cashier signed in leaves that cashier's gate as the store has it", async () => {
    const { register } = world.app();
    const release = world.holdAnswers();
    const opening = register.openRegister(100000, "");
    await world.sentTo("/go-api/pos/register/open");
    await world.logout();
    await world.signIn("budi");
    release();
    await opening;
    await world.idle();
    expect([world.store.open.get("ani"), world.store.open.get("budi")]).toEqual([true, undefined]);
    expect(world.gateShown()).toBe(true);
  });

  it("5. a cart that grew after its sale was lost: the old sale is stored once and the added quantity stays to be sold", async () => {
    await openRegister();
    world.scan(1);
    world.store.faults.push("lost");
    await world.pay();
    world.app().payment.closePayment();
    world.scan(1, 2);
    await world.pay();
    expect(world.question()?.what).toBe("Penjualan Rp10.000 · 1 item");
    await world.enterOnQuestion();
    expect(world.store.sales.map((s) => s.goods)).toEqual([{ 1: 1 }]);
    expect(world.cart().map((l) => [l.id, l.qty])).toEqual([[1, 2]]);
    expect(world.notice()).toMatch(/1 item tetap di keranjang/);
    await world.pay();
    expect(world.store.sales.map((s) => s.goods)).toEqual([{ 1: 1 }, { 1: 2 }]);
    expect(world.cart()).toEqual([]);
  });
});

describe("other cashiers, the outbox and the owner", slow, () => {
  const host = "https://toko.test";

  it("6a. offline, another cashier's unknown sale of the kept cart is asked about before it is sold again", async () => {
    await openRegister();
    world.scan(1);
    world.store.faults.push("lost");
    await world.pay();
    await world.logout();
    await world.signIn("budi");
    expect(world.cart().map((l) => l.id)).toEqual([1]);
    await world.idle();
    expect(world.notice()).toBe("Penjualan Rp10.000 · 1 item dari keranjang ini belum pasti tersimpan · Milik kasir ani.");
    world.app().shell.store.setState({ connection: "offline" });
    await world.pay();
    expect(world.question()?.what).toBe("Penjualan Rp10.000 · 1 item · Milik kasir ani");
    expect(world.question()?.resend).toBeUndefined();
    expect(world.outboxRows).toEqual([]);
  });

  it("6b. going on past another cashier's unknown sale marks it: its owner is asked and Enter does not send it again", async () => {
    await openRegister();
    world.scan(1);
    world.store.faults.push("unreached");
    await world.pay();
    await world.logout();
    await world.signIn("budi");
    await world.pay();
    world.answer("goOn");
    await world.idle();
    expect(world.store.sales.map((s) => s.user)).toEqual(["budi"]);
    expect(world.intents().map((i) => [i.owner, i.overtakenBy])).toEqual([[`${host}::ani`, "budi"]]);

    await world.logout();
    await world.signIn("ani");
    world.scan(2);
    await world.pay();
    expect(world.question()?.what).toMatch(/Kasir budi sudah melanjutkan/);
    await world.enterOnQuestion();
    // Enter looked (the sales list), it sent nothing.
    expect(world.store.sales.map((s) => s.user)).toEqual(["budi"]);
    expect(world.app().shell.store.getState().sideLayer).toBe("sales");
  });

  it("6c. a warning gone past by one cashier is put again to the next", async () => {
    await openRegister();
    world.scan(1);
    world.store.faults.push("lost");
    await world.pay();
    await world.logout();
    await world.signIn("budi");
    world.store.faults.push("refused");
    await world.pay();
    world.answer("goOn");
    await world.idle();
    await world.logout();
    await world.signIn("cici");
    await world.pay();
    expect(world.question()?.what).toMatch(/Milik kasir ani/);
    expect(world.store.sales.map((x) => x.user)).toEqual(["ani"]);
  });

  it("7. the close counts only this cashier's unsent sales, a checked one stops holding it, and an unreadable outbox refuses it", async () => {
    await openRegister();
    const row = (owner: string, key: string, state: "pending" | "check") => ({
      owner: `${host}::${owner}`,
      localNumber: `OFF-X-20261218-${key}`,
      key,
      request: { products: [] },
      receipt: {},
      at: 1,
      state,
      reference: "",
      saleId: "",
      message: "",
    });
    world.outboxRows.push(row("budi", "k1", "pending"), row("ani", "k2", "check"));
    await closeRegister();
    expect(world.notice()).toBe("Masih ada 1 penjualan offline yang belum terkirim.");
    await world.app().offline.markChecked("k2");
    expect(world.outboxRows.map((r) => r.state)).toEqual(["pending", "checked"]);
    const list = world.app().offline.ownUnsent;
    world.app().offline.ownUnsent = () => Promise.reject(new Error("disk I/O error"));
    await closeRegister();
    expect(world.notice()).toBe("Daftar penjualan offline gagal dibaca; kasir belum dapat ditutup. Coba lagi.");
    expect(world.store.open.get("ani")).toBe(true);
    world.app().offline.ownUnsent = list;
    await closeRegister();
    expect(world.store.open.get("ani")).toBe(false);
  });

  it("8. a sale of a cart whose hold is unknown asks first; Enter sends the hold again and its lines leave the cart unsold", async () => {
    await openRegister();
    world.scan(1);
    world.store.faults.push("lost");
    await world.app().payment.confirmHold();
    await world.idle();
    expect(world.store.orders).toHaveLength(1);
    await world.pay();
    expect(world.question()?.what).toBe("Hold Umum · 1 item");
    await world.enterOnQuestion();
    expect([world.store.orders.length, world.store.sales.length, world.cart()]).toEqual([1, 0, []]);
  });

  it("9. holding a resumed order again keeps its open-order link", async () => {
    await openRegister();
    const { shell, payment } = world.app();
    shell.actions.orderResumed({
      orderId: "100",
      lines: [cartLine({ id: 3, cartId: "open-100-3-1", salePrice: 10000 })],
      customer: { id: 1, name: "Umum" },
      warehouseId: "1",
      billerId: "1",
    });
    await payment.confirmHold();
    await world.idle();
    expect([world.cart(), shell.store.getState().heldOrderId]).toEqual([[], "100"]);
  });

  it("10. a question about another cashier's sale leaves the payment dialog free to close", async () => {
    await openRegister();
    world.scan(1);
    world.store.faults.push("unreached");
    await world.pay();
    await world.logout();
    await world.signIn("budi");
    const { payment, shell } = world.app();
    await payment.openPayment();
    // A credit sale with another phone number.
    payment.setAmount(0, "0");
    payment.setPhone("081299990000");
    await payment.submitSale();
    expect(world.question()).not.toBeNull();
    expect(payment.store.getState().saving).toBe(false);
    world.answer("cancel");
    payment.closePayment();
    expect(shell.store.getState().dialogs).not.toContain("payment");
  });

  it("11. the owner is the store's name for the user: records kept under the typed e-mail move to it, and a new sign-in forgets the last owner before its session is kept", async () => {
    const typed = `${host}::ani@toko.test`;
    world.ledger.rows.set(`${typed}|expense`, {
      owner: typed,
      kind: "expense",
      key: "desktop-expense-1",
      subject: "s",
      digest: "d",
      request: { amount: 5000 },
      at: 1,
    });
    await world.logout();
    await world.signIn("ani", "ani@toko.test");
    await world.idle();
    expect(world.app().shell.actions.intentOwner()).toBe(`${host}::ani`);
    expect(world.intents().map((i) => i.owner)).toEqual([`${host}::ani`]);
    expect(world.owners.get(host)).toBe("ani");
    // A restart takes the owner kept beside the session, not the typed name.
    await world.restart();
    expect(world.app().shell.actions.intentOwner()).toBe(`${host}::ani`);

    // Budi signs in; the app stops before the store names him: his session is never restored as Ani's.
    const { signIn } = await import("../core/session");
    const { writeSessionOwner } = await import("../core/localStore");
    world.store.user = "budi";
    await signIn(host, "budi", "rahasia", (h) => writeSessionOwner(h, ""));
    expect(world.owners.get(host)).toBe("");
    await world.restart();
    expect(world.app().shell.actions.intentOwner()).toBe(`${host}::budi`);
  });
});
