import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { answerFirst, passOn, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { App } from "./App";
import { cartLine } from "../sales/testing/cartLine";
import { startClientAgain } from "../core/testing/freshClient";

const line = (n: number) => cartLine({ id: n });

/** A signed-in shell whose local store holds a cart snapshot; `failWrites` refuses snapshot writes. */
function start(failWrites = false) {
  const host = installFakeStore({
    session: { host: "https://t", token: "x" },
    routes: { "GET /go-api/pos/register-summary": () => reply(200, { has_open_register: true }) },
  });
  const writes: unknown[][] = [];
  answerFirst((command, args) => {
    const query = String(args.query ?? "");
    if (command === "sql_select" && query.includes("pos_cart_snapshots")) {
      return [{ cart_json: JSON.stringify([line(1), line(2)]), customer_json: JSON.stringify({ id: 9, name: "Budi" }) }];
    }
    if (command === "sql_execute" && query.startsWith("INSERT INTO pos_cart_snapshots")) {
      if (failWrites) return Promise.reject("disk full");
      writes.push((args.values as unknown[] | undefined) ?? []);
    }
    return passOn;
  });
  render(<App />);
  return { host, writes };
}

const plus = () => screen.getAllByRole("button", { name: "Tambah jumlah" })[0] ?? document.body;

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.useRealTimers();
});

describe("keeping the cart", () => {
  it("restores the host's lines and customer with the notice, and writes a change 250 ms later, whole", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { writes } = start();
    expect(await screen.findByText("2 item cart dan pelanggan dipulihkan dari penyimpanan lokal.")).toBeInTheDocument();
    expect(await screen.findByDisplayValue("Budi")).toBeInTheDocument();
    expect(writes).toHaveLength(0);
    fireEvent.click(plus());
    fireEvent.click(plus());
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(writes).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(writes).toHaveLength(1);
    const [, cartJson, customerJson] = writes[0] as [string, string, string];
    expect((JSON.parse(cartJson) as { qty: number }[]).map((l) => l.qty)).toEqual([3, 1]);
    expect(JSON.parse(customerJson)).toMatchObject({ id: 9 });
  });

  it("a failed write is reported and the cart in memory stays", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    start(true);
    await screen.findByText("2 item cart dan pelanggan dipulihkan dari penyimpanan lokal.");
    fireEvent.click(plus());
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(await screen.findByText("Gagal menyimpan cart lokal: disk full")).toBeInTheDocument();
    expect(screen.getAllByRole("textbox", { name: "Jumlah" })[0]).toHaveValue("2");
  });
});

describe("cart keys", () => {
  it("Delete asks for the active line, Enter removes it; Ctrl+Delete asks to clear, Enter empties", async () => {
    start();
    await screen.findByText("2 item cart dan pelanggan dipulihkan dari penyimpanan lokal.");
    const search = screen.getByRole("textbox", { name: "Cari produk" });
    search.focus();
    fireEvent.keyDown(search, { key: "ArrowDown" });
    fireEvent.keyDown(search, { key: "Delete" });
    expect(await screen.findByText("Produk 2 akan dihapus dari transaksi aktif.")).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Enter" });
    await vi.waitFor(() => expect(screen.queryByText("Produk 2")).not.toBeInTheDocument());
    expect(screen.getByText("Produk 1")).toBeInTheDocument();

    fireEvent.keyDown(document.body, { key: "Delete", ctrlKey: true });
    expect(await screen.findByText("Kosongkan cart?")).toBeInTheDocument();
    fireEvent.keyDown(document.body, { key: "Enter" });
    expect(await screen.findByText("Keranjang masih kosong")).toBeInTheDocument();
    // The customer stays.
    expect(screen.getByDisplayValue("Budi")).toBeInTheDocument();
  });
});
