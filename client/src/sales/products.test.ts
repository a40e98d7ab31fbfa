import { describe, expect, it } from "vitest";
import { filterCatalog, filterMemo, indexCatalog, orderCatalog, thumbnailUrl } from "./products";
import { chooseWarehouseAndBiller } from "../core/choices";

const host = "https://toko.example:8443/";

describe("thumbnail address", () => {
  it.each([
    ["a bare file name", "thumb-1.png", "https://toko.example:8443/assets/thumbsmini/thumb-1.png"],
    [
      "an HTML fragment, double quotes",
      '<img class="x" SRC = "/assets/uploads/thumb-1.png">',
      "https://toko.example:8443/assets/thumbsmini/thumb-1.png",
    ],
    [
      "an HTML fragment, single quotes",
      "<img src='uploads/thumb-1.png' />",
      "https://toko.example:8443/assets/thumbsmini/thumb-1.png",
    ],
    [
      "a full URL elsewhere",
      "https://cdn.example/a/b/Kopi%20Susu.jpg?x=1",
      "https://toko.example:8443/assets/thumbsmini/Kopi%20Susu.jpg",
    ],
    ["a broken percent sign", "/img/50%off.png", "https://toko.example:8443/assets/thumbsmini/50%25off.png"],
    ["a path without a file", "/", ""],
    ["blanks", "   ", ""],
  ])("%s", (_name, image, expected) => expect(thumbnailUrl({ image_url: image }, host)).toBe(expected));

  it("image_url before image; no host gives none", () => {
    expect(thumbnailUrl({ image_url: "", image: "b.png" }, host)).toBe("https://toko.example:8443/assets/thumbsmini/b.png");
    expect(thumbnailUrl({ image: "b.png" }, "")).toBe("");
  });
});

describe("catalog order and filter", () => {
  const products = [
    { id: 1, name: "Beras", views: 10 },
    { id: 2, name: "Gula", views: 50 },
    { id: 3, name: "Kopi", promotion: 1, views: 0 },
    { id: 4, name: "Teh", featured: 1 },
    { id: 5, name: "Susu", featured: 1 },
    { id: 6, name: "Sabun", views: 10 },
    { id: 9, code: "899", product_unit_code: "pcs", views: 5 },
    { id: 9, code: "899", product_unit_code: "box", views: 5 },
  ];

  it("featured, then promoted (higher id first), then views, then id; equal cards keep the server's order", () => {
    const ordered = orderCatalog(products);
    expect(ordered.map((p) => `${p.id}${p.product_unit_code ?? ""}`)).toEqual(["5", "4", "3", "2", "6", "1", "9pcs", "9box"]);
  });

  it("filters name and code, trimmed, any case", () => {
    const index = indexCatalog(orderCatalog(products));
    expect(filterCatalog(index, "  SU ").map((p) => p.id)).toEqual([5]);
    expect(filterCatalog(index, "89")).toHaveLength(2);
    expect(filterCatalog(index, "")).toHaveLength(products.length);
  });

  it("a filter typed and taken back a key at a time matches as a fresh search does, each text seen again from memory", () => {
    const many = Array.from({ length: 300 }, (_, i) => ({
      id: i,
      name: `${["Sabun", "Susu", "Kopi"][i % 3]} ${i}`,
      code: `8${i}`,
    }));
    const index = indexCatalog(many);
    const memo = filterMemo();
    const typed = ["s", "su", "sus", "susu", "susu 1", "susu 1", "susu", "sus", "su", "s", "", "8", "81", "8", "ko", "k"];
    const seen = new Map<string, readonly unknown[]>();
    for (const text of typed) {
      const shown = memo(index, text);
      expect(
        shown.map((p) => p.id),
        text,
      ).toEqual(filterCatalog(index, text).map((p) => p.id));
      if (seen.has(text)) expect(shown, text).toBe(seen.get(text));
      seen.set(text, shown);
    }
    // A new list forgets the old one's answers.
    const again = indexCatalog(many.slice(0, 10));
    expect(memo(again, "s").map((p) => p.id)).toEqual(filterCatalog(again, "s").map((p) => p.id));
  });

  it("remembers no more entries than its bound, keeping the latest text", () => {
    const index = indexCatalog(Array.from({ length: 100 }, (_, i) => ({ id: i, name: `Teh ${i}` })));
    const memo = filterMemo(150);
    const first = memo(index, "teh");
    memo(index, "teh 1");
    const wide = memo(index, "");
    expect(memo(index, "")).toBe(wide);
    // "teh" (100) and "" (100) cannot both stay within 150: the older went.
    expect(memo(index, "teh")).not.toBe(first);
    // A text matching more than the bound is still kept, alone.
    const small = filterMemo(10);
    const all = small(index, "teh");
    expect(small(index, "teh")).toBe(all);
    expect(all).toHaveLength(100);
  });
});

describe("warehouse and biller", () => {
  const config = {
    user: { warehouse_id: 9, biller: 2 },
    warehouses: [{ id: 1 }, { id: 2 }],
    billers: [{ id: 1 }, { id: 2 }],
    default_warehouse: 1,
    default_biller_id: 1,
  };
  it.each([
    ["own biller wins; own warehouse unknown → saved", { warehouseId: "2", billerId: "1" }, { warehouseId: "2", billerId: "2" }],
    ["saved warehouse unknown → default", { warehouseId: "7", billerId: "" }, { warehouseId: "1", billerId: "2" }],
  ])("%s", (_name, saved, chosen) => expect(chooseWarehouseAndBiller(config, saved)).toEqual(chosen));

  it("without defaults the first of each list; without lists none", () => {
    expect(
      chooseWarehouseAndBiller({ warehouses: [{ id: 3 }], billers: [{ id: 4 }] }, { warehouseId: "", billerId: "" }),
    ).toEqual({
      warehouseId: "3",
      billerId: "4",
    });
    expect(chooseWarehouseAndBiller({}, { warehouseId: "1", billerId: "1" })).toEqual({ warehouseId: "", billerId: "" });
  });
});
