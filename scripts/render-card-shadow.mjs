#!/usr/bin/env node
// Renders the sign-in card's drop shadow into ui/accounts/card-shadow.png, drawn nine-slice behind the card.
// A large blurred box-shadow costs the host's software raster hundreds of ms at every start; a small
// pre-blurred image scaled up costs almost nothing and looks the same, since the blur has no fine detail.
// Run after changing the shadow: node scripts/render-card-shadow.mjs
import { chromium } from 'playwright-core';
import { fileURLToPath } from 'node:url';

// The shadow as it would be in CSS: 0 30px 80px rgba(0, 0, 0, 0.45) around a box with 20px corners,
// rendered at 1/SCALE size. Blur radius 80px is a Gaussian of sigma 40px, as `filter: blur(40px)`.
const SCALE = 5;
const OFFSET_Y = 30, BLUR = 80, RADIUS = 20, ALPHA = 0.45;
// A box just wide enough that the corners and a few middle pixels fit: corner slice = blur + radius + blur.
const slice = BLUR + RADIUS + BLUR;
const box = 2 * (RADIUS + BLUR) + 20;
const out = fileURLToPath(new URL('../ui/accounts/card-shadow.png', import.meta.url));

const s = (px) => px / SCALE;
const width = s(BLUR + box + BLUR), height = s(BLUR - OFFSET_Y + box + OFFSET_Y + BLUR);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-gpu'] });
try {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.setContent(`<body style="margin:0;background:transparent"><div style="position:absolute;
    left:${s(BLUR)}px;top:${s(BLUR)}px;width:${s(box)}px;height:${s(box)}px;border-radius:${s(RADIUS)}px;
    background:rgba(0,0,0,${ALPHA});filter:blur(${s(BLUR / 2)}px)"></div></body>`);
  await page.screenshot({ path: out, omitBackground: true });
  console.log(`${out}: ${width}×${height}, slice ${s(slice)} (${slice}px in CSS)`);
} finally {
  await browser.close();
}
