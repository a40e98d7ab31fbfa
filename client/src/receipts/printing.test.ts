import { afterEach, describe, expect, it, vi } from "vitest";
import { answerFirst, freshToken, passOn, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { createShell } from "../shell/shellStore";
import { createPrinting, printRegisterSummary, withTimeout } from "./printing";

afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
});

const printData = { success: true, data: { inv: { reference_no: "SALE/9", grand_total: 1000, paid: 1000 }, rows: [] } };

/** A signed-in shell whose host renders and prints as told. */
function setup(host: { render?: () => unknown; print?: () => unknown } = {}) {
  const store = installFakeStore({ routes: { "GET /go-api/sales/9/print-data": () => reply(200, printData) } });
  answerFirst((command) => {
    if (command === "render_receipt_picture") return Promise.resolve().then(host.render ?? (() => "UE5H"));
    if (command === "print_receipt_image") return Promise.resolve().then(host.print ?? (() => null));
    return passOn;
  });
  const shell = createShell();
  shell.store.setState({ session: { host: "https://t", token: "x", accessToken: freshToken() } });
  return { shell, printing: createPrinting(shell), store };
}

describe("printing a sale by id", () => {
  it("without a printer asks for one and sends nothing", async () => {
    const { shell, printing, store } = setup();
    expect(await printing.printSaleById("9", "")).toBe(false);
    expect(shell.notice.getState().text).toBe("Pilih printer pada Pengaturan POS terlebih dahulu.");
    expect(store.sent("/go-api/sales/9/print-data")).toHaveLength(0);
  });

  it("prints and says so; the printing mark is cleared", async () => {
    const { shell, printing } = setup();
    expect(await printing.printSaleById("9", "ESC/POS Emulator (127.0.0.1:9100)")).toBe(true);
    expect(shell.notice.getState().text).toBe("Struk SALE/9 berhasil dikirim ke printer.");
    expect(printing.store.getState().printing).toBeNull();
  });

  it("a host's failure shows the general text; the client's own shows its message", async () => {
    const hostFailure = setup({
      print: () => {
        throw "printer offline";
      },
    });
    expect(await hostFailure.printing.printSaleById("9", "P")).toBe(false);
    expect(hostFailure.shell.notice.getState().text).toBe("Cetak gagal: Gagal mencetak transaksi.");
    removeFakeHost();
    const slow = setup({ render: () => new Promise(() => undefined) });
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const result = slow.printing.printSaleById("9", "P");
    await vi.advanceTimersByTimeAsync(12500);
    expect(await result).toBe(false);
    expect(slow.shell.notice.getState().text).toBe("Cetak gagal: Render gambar struk tidak selesai.");
  });
});

describe("the register summary", () => {
  it("falls back to the text form on the same printer when the picture fails", async () => {
    const { store } = setup({
      render: () => {
        throw "no renderer";
      },
    });
    await printRegisterSummary("P", {
      summary: { opening_cash: 1000 },
      count: { cash: 1000, transfer: 0, cc: 0, note: "" },
      paper: "58",
    });
    const text = store.calls.find((c) => c.command === "print_receipt");
    expect(text?.args.printer).toBe("P");
    expect(String(text?.args.content)).toContain("RINGKASAN TUTUP KASIR");
  });

  it("withTimeout leaves the operation running and reports the message", async () => {
    vi.useFakeTimers();
    const late = withTimeout(new Promise((r) => setTimeout(() => r("late"), 50)), 10, "terlambat");
    vi.advanceTimersByTime(20);
    await expect(late).rejects.toThrow("terlambat");
  });
});
