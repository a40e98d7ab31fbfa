import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { answerFirst, freshToken, passOn, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { ShellContext } from "../shell/context";
import { createShell } from "../shell/shellStore";
import { CatalogLayer } from "./CatalogLayer";
import { catalogOf } from "./catalog";
import { startClientAgain } from "../core/testing/freshClient";

const remote = "https://t/assets/thumbsmini/thumb-1.png";
const cachedPicture = "data:image/png;base64,iVBORw0KGgo=";

/**
 * A signed-in shell whose thumbnail cache holds the picture of the one
 * product; reading the picture waits until `land` is called.
 */
function start() {
  let land: () => void = () => undefined;
  const pictureRead = new Promise<void>((resolve) => (land = resolve));
  installFakeStore({
    routes: {
      "GET /go-api/pos/desktop/products": () => reply(200, [{ id: 1, name: "Kopi Bubuk", image: "thumb-1.png" }]),
    },
  });
  answerFirst((command, args) => {
    const query = String(args.query ?? "");
    if (command === "sql_select" && query.startsWith("SELECT image_url FROM pos_product_thumbnails"))
      return [{ image_url: remote }];
    if (command === "sql_select" && query.startsWith("SELECT image_url, data_url FROM pos_product_thumbnails")) {
      return pictureRead.then(() => [{ image_url: remote, data_url: cachedPicture }]);
    }
    return passOn;
  });
  const shell = createShell();
  shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
  render(
    <ShellContext.Provider value={shell}>
      <CatalogLayer opening={shell.store.getState().layerOpening} />
    </ShellContext.Provider>,
  );
  return { shell, land: () => act(async () => land()) };
}

const picture = () => document.querySelector<HTMLImageElement>(".product-card .thumb img");

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

describe("a card's picture", () => {
  it("shows the cached picture when the cache read lands after the remote address failed", async () => {
    const { shell, land } = start();
    expect(await screen.findByText("Kopi Bubuk")).toBeInTheDocument();
    // No picture at hand yet: the address itself, which fails (offline, or not allowed).
    expect(picture()?.getAttribute("src")).toBe(remote);
    fireEvent.error(picture() ?? document.body);
    expect(picture()).toBeNull();
    expect(document.querySelector(".product-card .thumb")?.textContent).toBe("K");
    await land();
    await waitFor(() => expect(picture()?.getAttribute("src")).toBe(cachedPicture));
    // A cached picture that cannot be drawn either leaves the letter, once.
    fireEvent.error(picture() ?? document.body);
    expect(picture()).toBeNull();
    catalogOf(shell).dispose();
  });
});
