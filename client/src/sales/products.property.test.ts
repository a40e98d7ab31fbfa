// The thumbnail address rule over any image value a store answer can hold:
// the picture is always fetched from the store's own thumbnail folder, by
// the picture's file name, whatever the value points at.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { thumbnailUrl } from "./products";

const storeHost = fc
  .tuple(
    fc.constantFrom("https", "http"),
    fc.stringMatching(/^[a-z][a-z0-9-]{0,12}(\.[a-z]{2,6}){0,2}$/),
    fc.option(fc.integer({ min: 1, max: 65535 }), { nil: undefined }),
    fc.constantFrom("", "/", "//"),
  )
  .map(([scheme, name, port, slashes]) => `${scheme}://${name}${port === undefined ? "" : `:${port}`}${slashes}`);

const fileName = fc.stringMatching(/^[A-Za-z0-9_-][A-Za-z0-9._-]{0,30}$/).filter((n) => !/^\.+$/.test(n));
// Where a store puts the name: bare, in a folder, on another host, with a query or fragment, inside an <img>.
const imageOf = fc
  .tuple(
    fc.constantFrom("", "/", "uploads/", "/assets/uploads/", "https://cdn.example/a/", "//cdn.example/", "http://127.0.0.1/x/"),
    fileName,
    fc.constantFrom("", "?v=2", "#top", "?a=b#c"),
    fc.constantFrom("plain", "double", "single"),
  )
  .map(([folder, name, tail, wrap]) => {
    const path = `${folder}${name}${tail}`;
    const image = wrap === "plain" ? path : wrap === "double" ? `<img alt="x" src="${path}">` : `<IMG SRC = '${path}' />`;
    return { name, image };
  });

const anyImage = fc.oneof(
  fc.string(),
  fc.string({ unit: fc.constantFrom(..."/\\?#%.:@<>\"'= srcSRC\t\nab") }),
  fc.webUrl({ withQueryParameters: true, withFragments: true }),
  fc.jsonValue(),
);

const base = (host: string) => host.replace(/\/+$/, "");

describe("thumbnail address (properties)", () => {
  it("is empty or one file name in the store's own thumbnail folder, whatever the image value says", () => {
    fc.assert(
      fc.property(anyImage, storeHost, fc.constantFrom("image_url", "image"), (image, host, key) => {
        const url = thumbnailUrl({ [key]: image }, host);
        if (url === "") return;
        const folder = `${base(host)}/assets/thumbsmini/`;
        expect(url.startsWith(folder)).toBe(true);
        const name = url.slice(folder.length);
        expect(name).not.toBe("");
        expect(name).not.toMatch(/[/\\?#\s]/);
        // A proper escape of the name it carries, not a path nor a second address.
        expect(encodeURIComponent(decodeURIComponent(name))).toBe(name);
        const parsed = new URL(url);
        expect(parsed.origin).toBe(new URL(host).origin);
        expect(parsed.pathname).toBe(`/assets/thumbsmini/${name}`);
      }),
    );
  });

  it("keeps the picture's file name, wherever the value places it", () => {
    fc.assert(
      fc.property(imageOf, storeHost, ({ name, image }, host) => {
        expect(thumbnailUrl({ image_url: image }, host)).toBe(`${base(host)}/assets/thumbsmini/${name}`);
      }),
    );
  });
});
