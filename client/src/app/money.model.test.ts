// Random days at the counter against a store that keeps answers by key:
// sales, holds, registers opened and closed, answers lost after the store
// committed or requests that never reached it, restarts, logouts in the
// middle of a sale, cashiers changing, the counter going offline and back.
// The cashier answers every question with Enter, as they do. After each
// step nothing stays busy and the gate agrees with the store whenever the
// client can know; once every unknown attempt is settled, every unit ever
// scanned is in exactly one place: sold once, on an open order, or still in
// the cart.
import fc from "fast-check";
import { afterEach, expect, it } from "vitest";
import { ownerHost } from "../core/intents";
import { moneyWorld, storeHost, type Fault, type MoneyWorld } from "./testing/moneyWorld";

// The suite's usual number; MONEY_MODEL_RUNS=10000 for a long run (MONEY_MODEL_SEED to shard or replay one).
const runs = Number(process.env.MONEY_MODEL_RUNS ?? 30);
const seed = process.env.MONEY_MODEL_SEED === undefined ? {} : { seed: Number(process.env.MONEY_MODEL_SEED) };
const cashiers = ["ani", "budi"] as const;
type Cashier = (typeof cashiers)[number];

interface Model {
  /** Units of each product ever put into a cart. */
  scanned: Record<string, number>;
  user: Cashier | null;
}

type Real = MoneyWorld;

const faultArb = fc.constantFrom<Fault | null>(null, "lost", "lost", "unreached", "refused");

const add = (into: Record<string, number>, from: Record<string, number>, sign = 1) => {
  for (const [id, n] of Object.entries(from)) into[id] = (into[id] ?? 0) + sign * n;
};

/** Every step ends with nothing of the cashier's left busy, and the gate as the store has it when nothing about the register is unknown. */
function checkStep(world: Real, model: Model) {
  if (model.user === null) return;
  const { payment, register, shell } = world.app();
  expect(payment.store.getState().saving, "payment dialog busy with nothing in flight").toBe(false);
  expect(register.store.getState().busy, "register busy with nothing in flight").toBe(false);
  const owner = shell.actions.intentOwner();
  const registerUnknown = world.intents().some((i) => i.owner === owner && i.kind.startsWith("register-"));
  const asking = shell.store.getState().dialogs.includes("intentUnknown");
  if (!registerUnknown && !asking && shell.store.getState().register !== null) {
    expect(world.gateShown(), "the gate against the store's register").toBe(world.store.open.get(model.user) !== true);
  }
}

async function answerWithEnter(world: Real) {
  for (let i = 0; i < 4 && world.question(); i++) await world.enterOnQuestion();
  // A question that Enter only looks into (another cashier's) is left with Escape.
  if (world.question()) world.answer("cancel");
  world.app().shell.actions.closeSideLayers();
}

class Scan implements fc.AsyncCommand<Model, Real> {
  constructor(
    readonly product: number,
    readonly qty: number,
  ) {}
  check = (m: Readonly<Model>) => m.user !== null;
  async run(m: Model, world: Real) {
    world.scan(this.product, this.qty);
    add(m.scanned, { [this.product]: this.qty });
    checkStep(world, m);
  }
  toString = () => `scan(${this.product}×${this.qty})`;
}

class Pay implements fc.AsyncCommand<Model, Real> {
  constructor(readonly fault: Fault | null) {}
  check = (m: Readonly<Model>) => m.user !== null;
  async run(m: Model, world: Real) {
    if (world.cart().length === 0) return;
    if (this.fault) world.store.faults.push(this.fault);
    await world.pay();
    await world.idle();
    await answerWithEnter(world);
    world.store.faults.length = 0;
    world.app().payment.closePayment();
    checkStep(world, m);
  }
  toString = () => `pay(${this.fault ?? "ok"})`;
}

class Hold implements fc.AsyncCommand<Model, Real> {
  constructor(readonly fault: Fault | null) {}
  check = (m: Readonly<Model>) => m.user !== null;
  async run(m: Model, world: Real) {
    const { payment, shell } = world.app();
    if (world.cart().length === 0) return;
    await payment.askHold();
    await world.idle();
    await answerWithEnter(world);
    if (shell.store.getState().dialogs.includes("holdConfirm")) {
      if (this.fault) world.store.faults.push(this.fault);
      await payment.confirmHold();
      await world.idle();
      await answerWithEnter(world);
      world.store.faults.length = 0;
      payment.cancelHold();
    }
    checkStep(world, m);
  }
  toString = () => `hold(${this.fault ?? "ok"})`;
}

class OpenRegister implements fc.AsyncCommand<Model, Real> {
  constructor(readonly fault: Fault | null) {}
  check = (m: Readonly<Model>) => m.user !== null;
  async run(m: Model, world: Real) {
    if (!world.gateShown()) return;
    if (this.fault) world.store.faults.push(this.fault);
    await world.app().register.openRegister(100000, "");
    await world.idle();
    await answerWithEnter(world);
    world.store.faults.length = 0;
    checkStep(world, m);
  }
  toString = () => `open(${this.fault ?? "ok"})`;
}

class CloseRegister implements fc.AsyncCommand<Model, Real> {
  constructor(readonly fault: Fault | null) {}
  check = (m: Readonly<Model>) => m.user !== null;
  async run(m: Model, world: Real) {
    const { register, shell } = world.app();
    if (world.gateShown() || shell.store.getState().register === null) return;
    if (this.fault) world.store.faults.push(this.fault);
    register.prepareClose();
    await register.close();
    await world.idle();
    await answerWithEnter(world);
    world.store.faults.length = 0;
    register.cancelClose();
    await world.idle();
    await answerWithEnter(world);
    checkStep(world, m);
  }
  toString = () => `close(${this.fault ?? "ok"})`;
}

class Restart implements fc.AsyncCommand<Model, Real> {
  check = () => true;
  async run(m: Model, world: Real) {
    await world.restart();
    if (world.app().shell.store.getState().session === null) m.user = null;
    checkStep(world, m);
  }
  toString = () => "restart";
}

class SignIn implements fc.AsyncCommand<Model, Real> {
  constructor(readonly user: Cashier) {}
  check = (m: Readonly<Model>) => m.user !== this.user;
  async run(m: Model, world: Real) {
    if (m.user !== null) await world.logout();
    await world.signIn(this.user);
    m.user = this.user;
    checkStep(world, m);
  }
  toString = () => `signIn(${this.user})`;
}

/** The cashier logs out while the store is still answering a sale. */
class LogoutMidSale implements fc.AsyncCommand<Model, Real> {
  check = (m: Readonly<Model>) => m.user !== null;
  async run(m: Model, world: Real) {
    const { payment, shell } = world.app();
    if (world.cart().length === 0 || world.question() !== null) return;
    await payment.openPayment();
    if (!shell.store.getState().dialogs.includes("payment")) return;
    const release = world.holdAnswers();
    let ended = false;
    const sending = payment.submitSale().finally(() => {
      ended = true;
    });
    // The cashier logs out once the sale has left, or once the submit ended without sending (a question).
    await world.until(() => ended || world.requests().some((r) => r.url.endsWith("/go-api/pos/sales")), "the sale leaving");
    await world.logout();
    release();
    await sending;
    await world.idle().catch(() => undefined);
    m.user = null;
  }
  toString = () => "logoutMidSale";
}

class Connection implements fc.AsyncCommand<Model, Real> {
  constructor(readonly online: boolean) {}
  check = (m: Readonly<Model>) => m.user !== null;
  async run(m: Model, world: Real) {
    world.app().shell.store.setState({ connection: this.online ? "online" : "offline" });
    await world.idle();
    checkStep(world, m);
  }
  toString = () => (this.online ? "online" : "offline");
}

/** Every unknown attempt settled by its own cashier (signing in, Enter on each question), every kept sale sent. */
async function drain(world: Real, m: Model) {
  for (let round = 0; round < 6; round++) {
    const owners = new Set([
      ...world
        .intents()
        .filter((i) => i.kind === "sale" || i.kind === "hold")
        .map((i) => i.owner),
      ...world.outboxRows.filter((r) => r.state === "pending").map((r) => r.owner),
    ]);
    if (owners.size === 0) return;
    for (const owner of owners) {
      const user = owner.slice(ownerHost(owner).length + 2) as Cashier;
      if (m.user !== user) {
        if (m.user !== null) await world.logout();
        await world.signIn(user);
        m.user = user;
      }
      world.app().shell.store.setState({ connection: "online" });
      await world.app().offline.sendNow();
      for (const intent of world.intents().filter((i) => i.owner === owner)) {
        if (intent.kind === "sale" || intent.kind === "hold") {
          if (world.cart().length === 0) {
            world.scan(9);
            add(m.scanned, { 9: 1 });
          }
          await world.pay();
        }
        await world.idle();
        await answerWithEnter(world);
        world.app().payment.closePayment();
      }
    }
  }
  // A register attempt may wait for the next opening or closing, which asks about it.
  expect(
    world.intents().filter((i) => i.kind === "sale" || i.kind === "hold"),
    "sales and holds left unsettled",
  ).toEqual([]);
}

const scanArb = fc.tuple(fc.integer({ min: 1, max: 3 }), fc.integer({ min: 1, max: 2 })).map(([p, q]) => new Scan(p, q));
const payArb = faultArb.map((f) => new Pay(f));
const commands = [
  scanArb,
  scanArb,
  scanArb,
  payArb,
  payArb,
  payArb,
  faultArb.map((f) => new Hold(f)),
  faultArb.map((f) => new OpenRegister(f)),
  faultArb.map((f) => new CloseRegister(f)),
  fc.constant(new Restart()),
  fc.constantFrom(...cashiers).map((u) => new SignIn(u)),
  fc.constant(new LogoutMidSale()),
  fc.boolean().map((b) => new Connection(b)),
];

let world: MoneyWorld | null = null;
afterEach(() => world?.shutdown());

it(
  "random days at the counter: nothing sold twice or lost, nothing busy, the gate as the store has it",
  async () => {
    await fc.assert(
      fc.asyncProperty(fc.commands(commands, { maxCommands: 24, size: "+1" }), async (steps) => {
        await world?.shutdown();
        const w = moneyWorld();
        world = w;
        await w.start();
        await w.signIn("ani");
        const model: Model = { scanned: {}, user: "ani" };
        await fc.asyncModelRun(() => ({ model, real: w }), steps);
        await drain(w, model);
        // Every unit is in one place: sold, on an open order, or in the cart of this store.
        const placed: Record<string, number> = {};
        add(placed, w.soldGoods());
        for (const order of w.store.orders) if (!order.retired) add(placed, order.goods);
        if (model.user === null) await w.signIn("ani");
        add(placed, w.cartGoods());
        const tidy = (g: Record<string, number>) => Object.fromEntries(Object.entries(g).filter(([, n]) => n !== 0));
        expect(tidy(placed), `goods of ${storeHost}`).toEqual(tidy(model.scanned));
        await w.shutdown();
        if (process.env.MONEY_MODEL_STATS)
          console.log(
            steps.toString(),
            "| sales",
            w.store.sales.length,
            "orders",
            w.store.orders.length,
            "registers",
            w.store.registerCalls.length,
            "reached",
            w.store.reached.length,
            "outbox",
            w.outboxRows.length,
            "replays",
            w.store.reached.length - new Set(w.store.reached.map((r) => r.key)).size,
          );
      }),
      { numRuns: runs, ...seed },
    );
  },
  Math.max(60_000, runs * 2_000),
);
