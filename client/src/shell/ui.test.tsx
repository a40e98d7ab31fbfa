import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Trash2 } from "lucide-react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DialogForm, IconButton } from "./ui";

afterEach(cleanup);

function form(props: Partial<Parameters<typeof DialogForm>[0]> = {}) {
  const onSubmit = vi.fn();
  const onClose = vi.fn();
  render(
    <DialogForm
      id="t-title"
      title="Judul"
      submitLabel="Simpan"
      busyLabel="Menyimpan…"
      onSubmit={onSubmit}
      onClose={onClose}
      {...props}
    >
      <input name="field" autoFocus />
    </DialogForm>,
  );
  return { onSubmit, onClose, dialog: screen.getByRole("dialog", { name: "Judul" }) };
}

const buttonTexts = (dialog: HTMLElement) =>
  [...dialog.querySelectorAll(".actions button")].map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);

describe("DialogForm", () => {
  it("is a modal form named by its title, its field focused; submitting stays on the page and closing closes", () => {
    const { onSubmit, onClose, dialog } = form({ className: "payment" });
    expect(dialog.tagName).toBe("FORM");
    expect(dialog.className).toBe("card dialog payment");
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement?.getAttribute("name")).toBe("field");
    const submitted = fireEvent.submit(dialog);
    expect(submitted).toBe(false); // default prevented: no page load
    expect(onSubmit).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Tutup" }));
    fireEvent.click(screen.getByRole("button", { name: "Batal" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it.each([
    // [what, state, header close disabled, buttons below as [text, disabled]]
    [
      "idle",
      {},
      false,
      [
        ["Batal", false],
        ["Simpan", false],
      ],
    ],
    [
      "nothing to submit yet",
      { submitDisabled: true },
      false,
      [
        ["Batal", false],
        ["Simpan", true],
      ],
    ],
    [
      "busy",
      { busy: true },
      true,
      [
        ["Batal", true],
        ["Menyimpan…", true],
      ],
    ],
    ["loading", { loading: true }, true, []],
    [
      "with its own cancel text and a button before it",
      { cancelLabel: "Batal (Esc)", extraActions: <button type="button">Hapus</button> },
      false,
      [
        ["Hapus", false],
        ["Batal (Esc)", false],
        ["Simpan", false],
      ],
    ],
  ] as const)("%s: header close disabled %s, buttons %j", (_what, state, closeDisabled, buttons) => {
    const { dialog } = form(state);
    expect((screen.getByRole("button", { name: "Tutup" }) as HTMLButtonElement).disabled).toBe(closeDisabled);
    expect(buttonTexts(dialog)).toEqual(buttons);
  });
});

describe("IconButton", () => {
  it("is a plain button named by its label, its icon hidden, its tooltip only when given", () => {
    const onClick = vi.fn();
    render(
      <>
        <IconButton icon={Trash2} label="Hapus hold" title="Hapus hold" className="danger" onClick={onClick} />
        <IconButton icon={Trash2} label="Tanpa tooltip" disabled onClick={onClick} />
      </>,
    );
    const titled = screen.getByRole("button", { name: "Hapus hold" });
    expect(titled.className).toBe("icon-button danger");
    expect(titled.getAttribute("type")).toBe("button");
    expect(titled.title).toBe("Hapus hold");
    expect(titled.querySelector("svg")?.getAttribute("aria-hidden")).toBe("true");
    const plain = screen.getByRole("button", { name: "Tanpa tooltip" });
    expect(plain.className).toBe("icon-button");
    expect(plain.hasAttribute("title")).toBe(false);
    fireEvent.click(titled);
    fireEvent.click(plain);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
