// A server set to Language=ru speaks Russian on every page a user meets: the
// login page and its refusal, the start page's menu, a record page and an
// error page. Pictures of each go to tests/e2e-screenshots/russian, for a
// person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startApp, logIn, ms, env } from "./harness.mjs";

let app;
let shots;
before(async () => {
  app = await startApp("russian", { language: "ru" });
  shots = path.join(path.dirname(env("KX_TEST_TMP")), "e2e-screenshots", "russian");
  fs.rmSync(shots, { recursive: true, force: true });
  fs.mkdirSync(shots, { recursive: true });
});
after(async () => {
  if (app) await app.stop();
});

const bodyText = (page) => page.evaluate(() => document.body.innerText);

test("the login page and its refusal are in Russian", { timeout: ms(60000) }, async () => {
  const { context, page } = await app.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.goto(app.base);
    await page.waitForSelector("#loginform input[name=user]");
    assert.equal(await page.getAttribute("html", "lang"), "ru");
    const text = await bodyText(page);
    for (const word of ["Добро пожаловать!", "Пользователь", "Пароль"])
      assert.ok(text.includes(word), `the login page shows "${word}": ${text}`);
    await page.fill("input[name=user]", "admin");
    await page.fill("input[name=pwd]", "not the password");
    await page.click("#submit");
    await page.waitForFunction(() => document.body.innerText.includes("Неверное имя пользователя или пароль"), null,
      { timeout: ms(20000) });
    await page.screenshot({ path: path.join(shots, "login-refused.png") });
  } finally {
    await context.close();
  }
});

test("the start page, a record and an error page are in Russian", { timeout: ms(90000) }, async () => {
  const { context, page } = await logIn(app, "admin");
  try {
    const list = await bodyText(page);
    for (const word of ["Выход"]) assert.ok(list.includes(word), `the start page shows "${word}": ${list}`);
    await page.screenshot({ path: path.join(shots, "list.png"), fullPage: true });

    await page.goto(app.base + "?fm=2&rec=1");
    await page.waitForSelector("#datastate", { state: "attached" });
    assert.ok((await bodyText(page)).includes("Выход"), "the record page's menu is in Russian");
    assert.equal(await page.getAttribute("html", "lang"), "ru");
    assert.equal(await page.getAttribute("#okbn", "aria-label"), "Сохранить", "the save button's name is Russian");
    await page.screenshot({ path: path.join(shots, "record.png"), fullPage: true });

    const missing = await page.goto(app.base + "?fm=999");
    assert.equal(missing.status(), 404);
    const error = await bodyText(page);
    assert.ok(error.includes("Форма не найдена"), `the missing form's page is in Russian: ${error}`);
    assert.ok(error.includes("Возможно, в адресе допущена опечатка"), "with its explanation");
    await page.screenshot({ path: path.join(shots, "missing-form.png") });
  } finally {
    await context.close();
  }
});
