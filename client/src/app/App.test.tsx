import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { App } from "./App";
import { startClientAgain } from "../core/testing/freshClient";

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.useRealTimers();
});

const signedIn = { session: { host: "https://t", token: "x" } };

describe("sign-in view", () => {
  it("enables sign-in only with host, user and password, and shows the gate after signing in", async () => {
    installFakeStore();
    render(<App />);
    const button = await screen.findByRole("button", { name: "Masuk ke POS" });
    expect(button).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText("https://localhost:8443"), { target: { value: "   " } });
    fireEvent.change(screen.getByPlaceholderText("Masukkan username"), { target: { value: "kasir" } });
    fireEvent.change(screen.getByPlaceholderText("Masukkan password"), { target: { value: "x" } });
    expect(button).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText("https://localhost:8443"), { target: { value: " toko.example/ " } });
    expect(button).toBeEnabled();
    fireEvent.click(button);
    expect(await screen.findByRole("dialog", { name: "Buka Kasir" })).toBeInTheDocument();
    expect(localStorage.getItem("sarivo-login-host")).toBe("toko.example/");
    expect(localStorage.getItem("sarivo-login-username")).toBe("kasir");
  });

  it("fills a remembered password and forgets it when unticked", async () => {
    const host = installFakeStore();
    host.secrets.set("password", "rahasia");
    render(<App />);
    const box = await screen.findByRole("checkbox", { name: "Simpan password dengan aman" });
    await vi.waitFor(() => expect(box).toBeChecked());
    expect(screen.getByPlaceholderText("Masukkan password")).toHaveValue("rahasia");
    fireEvent.click(box);
    await vi.waitFor(() =>
      expect(host.calls.some((c) => c.command === "secure_delete" && c.args.account === "password")).toBe(true),
    );
  });

  it("forgets the retired development host once", async () => {
    localStorage.setItem("sarivo-login-host", "http://localhost:8080/");
    installFakeStore();
    render(<App />);
    expect(await screen.findByPlaceholderText("https://localhost:8443")).toHaveValue("");
    expect(localStorage.getItem("sarivo-login-empty-host-migrated")).toBe("1");
    expect(localStorage.getItem("sarivo-login-host")).toBeNull();
  });
});

describe("notice", () => {
  it("hides 3.5 s after it was last set", async () => {
    installFakeStore(signedIn);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<App />);
    // The gate opens; opening the register sets the notice.
    const gate = await screen.findByRole("dialog", { name: "Buka Kasir" });
    expect(gate).toBeInTheDocument();
    fireEvent.submit(gate);
    await screen.findByText("Register kasir berhasil dibuka.");
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(screen.queryByText("Register kasir berhasil dibuka.")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(screen.queryByText("Register kasir berhasil dibuka.")).not.toBeInTheDocument();
  });
});

describe("session transitions", () => {
  // The store answers the first configuration with "Gudang Lama" and every
  // later one with "Gudang Baru" first; a fresh choice takes the first.
  function reloginStore(holdFirst: boolean) {
    localStorage.setItem("sarivo-login-username", "kasir");
    localStorage.setItem("sarivo-login-host", "https://t");
    const first = { release: (): void => undefined };
    let configs = 0;
    const host = installFakeStore({
      ...signedIn,
      routes: {
        "GET /go-api/pos/config": () => {
          configs += 1;
          const warehouses =
            configs === 1
              ? [{ id: 1, name: "Gudang Lama" }]
              : [
                  { id: 2, name: "Gudang Baru" },
                  { id: 1, name: "Gudang Lama" },
                ];
          const answer = reply(200, { success: true, data: { user: { username: "kasir" }, warehouses } });
          if (configs === 1 && holdFirst) return new Promise((r) => (first.release = () => r(answer)));
          return answer;
        },
        "GET /go-api/pos/register-summary": () => reply(200, { has_open_register: true }),
      },
    });
    return { host, first };
  }

  async function relogin() {
    act(() => window.dispatchEvent(new Event("sarivo-session-expired")));
    fireEvent.change(await screen.findByPlaceholderText("Masukkan password kasir"), { target: { value: "rahasia" } });
    fireEvent.click(screen.getByRole("button", { name: "Masuk Kembali (Enter)" }));
    expect(await screen.findByText("Sesi berhasil dipulihkan. Cart tetap tersimpan.")).toBeInTheDocument();
  }

  it("keeps the warehouse in use across a re-login", async () => {
    reloginStore(false);
    render(<App />);
    expect(await screen.findByText("Gudang Lama")).toBeInTheDocument();
    await relogin();
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(screen.getByText("Gudang Lama")).toBeInTheDocument();
    expect(screen.queryByText("Gudang Baru")).not.toBeInTheDocument();
  });

  it("drops a configuration answer overtaken by a re-login and makes the choices that never ran", async () => {
    const { first } = reloginStore(true);
    render(<App />);
    expect(await screen.findByText("Memuat konfigurasi POS…")).toBeInTheDocument();
    await relogin();
    // The late answer of the old session changes nothing.
    await act(async () => first.release());
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(await screen.findByText("Gudang Baru")).toBeInTheDocument();
    expect(screen.queryByText("Gudang Lama")).not.toBeInTheDocument();
    expect(localStorage.getItem("sarivo-login-username")).toBe("kasir");
  });

  it("keeps the customer in use across a re-login, even none: the default is not applied again", async () => {
    localStorage.setItem("sarivo-login-username", "kasir");
    installFakeStore({
      ...signedIn,
      routes: {
        "GET /go-api/pos/config": () =>
          reply(200, {
            success: true,
            data: {
              user: { username: "kasir" },
              warehouses: [{ id: 1, name: "Gudang" }],
              default_customer: { id: 5, name: "Umum", company: "Pelanggan Umum" },
            },
          }),
        "GET /go-api/pos/register-summary": () => reply(200, { has_open_register: true }),
      },
    });
    render(<App />);
    const box = await screen.findByPlaceholderText("Cari customer (F2)");
    await vi.waitFor(() => expect(box).toHaveValue("Pelanggan Umum"));
    fireEvent.click(screen.getByRole("button", { name: "Pilih ulang customer · F2" }));
    expect(box).toHaveValue("");
    await relogin();
    await screen.findByPlaceholderText("Cari customer (F2)");
    await act(() => new Promise((r) => setTimeout(r, 100)));
    expect(screen.getByPlaceholderText("Cari customer (F2)")).toHaveValue("");
  });

  it("logs out through the confirmation, by button or by Enter, to the sign-in view", async () => {
    for (const how of ["button", "enter"]) {
      const { host } = reloginStore(false);
      const view = render(<App />);
      fireEvent.click(await screen.findByRole("button", { name: "Logout" }));
      await screen.findByRole("alertdialog", { name: "Logout dari POS?" });
      if (how === "button") {
        fireEvent.click(screen.getByRole("button", { name: "Ya, logout (Enter)" }));
      } else {
        fireEvent.keyDown(window, { key: "Enter", repeat: true });
        expect(screen.getByRole("alertdialog", { name: "Logout dari POS?" })).toBeInTheDocument();
        fireEvent.keyDown(window, { key: "Enter" });
      }
      expect(await screen.findByRole("button", { name: "Masuk ke POS" })).toBeInTheDocument();
      expect(screen.getByPlaceholderText("https://localhost:8443")).toHaveValue("https://t");
      expect(host.calls.some((c) => c.command === "secure_delete" && c.args.account === "session")).toBe(true);
      view.unmount();
    }
  });

  it("gives Enter in the session-expired overlay to the re-login, never to the gate behind it", async () => {
    localStorage.setItem("sarivo-login-username", "kasir");
    const host = installFakeStore(signedIn);
    render(<App />);
    await screen.findByRole("dialog", { name: "Buka Kasir" });
    act(() => window.dispatchEvent(new Event("sarivo-session-expired")));
    const password = await screen.findByPlaceholderText("Masukkan password kasir");
    fireEvent.change(password, { target: { value: "rahasia" } });
    password.focus();
    fireEvent.keyDown(password, { key: "Enter" });
    expect(await screen.findByText("Sesi berhasil dipulihkan. Cart tetap tersimpan.")).toBeInTheDocument();
    expect(host.sent("/go-api/pos/register/open")).toHaveLength(0);
    expect(host.sent("/go-api/auth/login")).toHaveLength(1);
  });

  it("keeps the register gate on Escape and opens the register on Enter", async () => {
    const host = installFakeStore(signedIn);
    render(<App />);
    fireEvent.change(await screen.findByPlaceholderText("Contoh: 500000"), { target: { value: "150000" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Buka Kasir" })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Enter" });
    expect(await screen.findByText("Register kasir berhasil dibuka.")).toBeInTheDocument();
    expect(host.sent("/go-api/pos/register/open")[0]?.body).toContain("opening_cash=150000");
  });
});
