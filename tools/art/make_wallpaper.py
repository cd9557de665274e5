#!/usr/bin/env python3
# Writes chat_wallpaper.svg: an 800x800 tile (400 logical pixels at 2x) of line doodles.
# Each shape stays inside its own cell, so the tile repeats without seams.
import math
import random

random.seed(11)
INK = "#D3C9B9"
S = 'stroke="%s" stroke-width="4" fill="none" stroke-linecap="round" stroke-linejoin="round"' % INK


def bubble(): return '<path d="M-30-22h60a10 10 0 0 1 10 10v26a10 10 0 0 1-10 10h-34l-18 14 3-14h-11a10 10 0 0 1-10-10v-26a10 10 0 0 1 10-10zM-18-4h36M-18 8h22"/>'
def heart(): return '<path d="M0 24c-22-14-32-24-32-38 0-9 7-16 15-16 7 0 12 4 17 10 5-6 10-10 17-10 8 0 15 7 15 16 0 14-10 24-32 38z"/>'
def star(): return '<path d="M0-30l9 19 21 3-15 15 4 21-19-10-19 10 4-21-15-15 21-3z"/>'
def smile(): return '<circle r="28"/><path d="M-13 6c6 9 20 9 26 0"/><circle cx="-10" cy="-8" r="2.5"/><circle cx="10" cy="-8" r="2.5"/>'
def note(): return '<path d="M-6 18V-24l26-6v38"/><circle cx="-14" cy="18" r="8"/><circle cx="12" cy="8" r="8"/>'
def camera(): return '<path d="M-28-12h12l6-8h20l6 8h12v32h-56z"/><circle cy="4" r="10"/>'
def phone(): return '<rect x="-16" y="-28" width="32" height="56" rx="6"/><path d="M-5 20h10"/>'
def leaf(): return '<path d="M-26 22c0-30 20-50 52-50 0 32-20 50-52 50zM-26 22l30-30"/>'
def plane(): return '<path d="M-28 2l56-26-18 52-12-20zM-2 8l30-32"/>'
def cloud(): return '<path d="M-26 16a14 14 0 0 1 2-28 18 18 0 0 1 34-4 13 13 0 0 1 16 32z"/>'
def moon(): return '<path d="M10-26a26 26 0 1 0 16 42 22 22 0 0 1-16-42z"/>'
def gift(): return '<rect x="-22" y="-8" width="44" height="32" rx="3"/><path d="M-26-18h52v10h-52zM0-18v42M0-18c-6-12-20-12-18-2M0-18c6-12 20-12 18-2"/>'
def cup(): return '<path d="M-22-14h36v22a16 16 0 0 1-16 16h-4a16 16 0 0 1-16-16zM14-8h6a8 8 0 0 1 0 16h-6M-12-28v6M0-30v8"/>'
def sun(): return '<circle r="12"/>' + ''.join('<path d="M%.1f %.1fL%.1f %.1f"/>' % (18 * math.cos(a), 18 * math.sin(a), 26 * math.cos(a), 26 * math.sin(a)) for a in [i * math.pi / 4 for i in range(8)])
def lock(): return '<rect x="-18" y="-4" width="36" height="28" rx="4"/><path d="M-10-4v-10a10 10 0 0 1 20 0v10"/>'
def sprout(): return '<path d="M0 26V2M0 6c0-16 10-26 26-26 0 16-10 26-26 26zM0 14c0-12-8-20-20-20 0 12 8 20 20 20z"/>'
def pin(): return '<path d="M0 28s-20-18-20-32a20 20 0 0 1 40 0c0 14-20 32-20 32z"/><circle cy="-4" r="7"/>'
def mic(): return '<rect x="-9" y="-28" width="18" height="32" rx="9"/><path d="M-18-2a18 18 0 0 0 36 0M0 16v12M-10 28h20"/>'
def clip(): return '<path d="M14-6l-22 22a10 10 0 0 1-14-14l24-24a6.5 6.5 0 0 1 9 9l-22 22"/>'
def umbrella(): return '<path d="M-30 0a30 26 0 0 1 60 0zM0 0v22a6 6 0 0 1-12 0"/>'
def music2(): return '<path d="M-14 20V-18l28-8v36"/><circle cx="-20" cy="20" r="6"/><circle cx="8" cy="12" r="6"/>'
def wave(): return '<path d="M-30 0c8-10 14-10 20 0s14 10 20 0 14-10 20 0"/><path d="M-30 14c8-10 14-10 20 0s14 10 20 0 14-10 20 0"/>'
def balloon(): return '<ellipse cy="-8" rx="18" ry="22"/><path d="M0 14l-4 6h8zM0 20c-4 6 4 8 0 14"/>'
def flower(): return '<circle r="7"/>' + ''.join('<circle cx="%.1f" cy="%.1f" r="9"/>' % (16 * math.cos(a), 16 * math.sin(a)) for a in [i * math.pi * 2 / 5 for i in range(5)])
def paw(): return '<ellipse cy="10" rx="14" ry="11"/><circle cx="-16" cy="-8" r="5"/><circle cx="-6" cy="-18" r="5"/><circle cx="6" cy="-18" r="5"/><circle cx="16" cy="-8" r="5"/>'

shapes = [bubble, heart, star, smile, note, camera, phone, leaf, plane, cloud, moon, gift, cup, sun, lock,
          sprout, pin, mic, clip, umbrella, music2, wave, balloon, flower, paw]
random.shuffle(shapes)
N = 5
cell = 800 / N
out = ['<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800" viewBox="0 0 800 800">', '<g %s>' % S]
for row in range(N):
    for col in range(N):
        f = shapes[row * N + col]
        cx = col * cell + cell / 2 + random.uniform(-18, 18)
        cy = row * cell + cell / 2 + random.uniform(-18, 18)
        rot = random.uniform(-30, 30)
        sc = random.uniform(0.95, 1.15)
        out.append('<g transform="translate(%.1f %.1f) rotate(%.1f) scale(%.2f)">%s</g>' % (cx, cy, rot, sc, f()))
out.append('</g>')
# Small dots on the cell corners (shared by neighbouring tiles, so they repeat cleanly).
for row in range(N):
    for col in range(N):
        out.append('<circle cx="%.1f" cy="%.1f" r="3.5" fill="%s"/>' % (col * cell + 4, row * cell + 4, INK))
out.append('</svg>')
open(__file__.rsplit('/', 1)[0] + '/chat_wallpaper.svg', 'w').write('\n'.join(out) + '\n')
