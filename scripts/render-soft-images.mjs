#!/usr/bin/env node
// Renders the sign-in screen's soft images: the card's drop shadow (drawn nine-slice behind the card) and
// the two glows of the page background. A wide blur or a large gradient costs the host's software raster
// hundreds of ms at every start; a small pre-rendered image scaled up costs almost nothing and looks the
// same, since neither has fine detail. Run after changing one of them: node scripts/render-soft-images.mjs
import { chromium } from 'playwright-core';
import { fileURLToPath } from 'node:url';

const into = (path) => fileURLToPath(new URL(`../ui/${path}`, import.meta.url));

// The card's shadow 0 30px 80px rgba(0, 0, 0, 0.45) around 20px corners, at 1/5 size, on a box just wide
// enough for the corners and a few middle pixels. Blur radius 80px is a Gaussian of sigma 40px, as
// `filter: blur(40px)`. Nine-slice: 36 image pixels (180px in CSS) from each side.
const shadow = (() => {
  const scale = 5, blur = 80, radius = 20, alpha = 0.45;
  const box = 2 * (radius + blur) + 20, side = (blur + box + blur) / scale;
  const s = (px) => px / scale;
  return {
    file: into('accounts/card-shadow.png'), width: side, height: side,
    html: `<div style="position:absolute;left:${s(blur)}px;top:${s(blur)}px;width:${s(box)}px;height:${s(box)}px;
      border-radius:${s(radius)}px;background:rgba(0,0,0,${alpha});filter:blur(${s(blur / 2)}px)"></div>`,
  };
})();

// A background glow: radial-gradient(900px 500px, COLOUR, transparent 60%) is 1080×600 px where it is not
// transparent. Rendered at 1/20 size (small enough to be inlined into the stylesheet) and at full strength:
// the page draws it at opacity 0.1, so the scaled-up alpha keeps 255 steps instead of the 25 it would have.
const glow = (name, rgb) => ({
  file: into(`shell/${name}.png`), width: 54, height: 30,
  html: `<div style="width:54px;height:30px;background:radial-gradient(45px 25px, rgb(${rgb}), transparent 60%)"></div>`,
});

const images = [shadow, glow('glow-cyan', '34, 211, 238'), glow('glow-purple', '139, 92, 246')];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-gpu'] });
try {
  for (const { file, width, height, html } of images) {
    const page = await browser.newPage({ viewport: { width, height } });
    await page.setContent(`<body style="margin:0;background:transparent">${html}</body>`);
    await page.screenshot({ path: file, omitBackground: true });
    await page.close();
    console.log(`${file}: ${width}×${height}`);
  }
} finally {
  await browser.close();
}
