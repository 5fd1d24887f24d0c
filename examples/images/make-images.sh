#!/bin/sh
# Recreates the example images (ImageMagick 6; Debian package imagemagick). The images are kept
# in the repository; this script only records how they were made.
set -eu
cd "$(dirname "$0")"
IM=${IM:-/usr/bin/convert}

# Letterhead: a navy band with a compass-rose mark and the company name (PNG).
$IM -size 640x160 xc:'#1F3A5F' \
    -fill '#F2B134' -draw 'circle 80,80 80,28' \
    -fill '#1F3A5F' -draw 'polygon 80,36 92,80 80,124 68,80' \
    -fill white -draw 'polygon 36,80 80,70 124,80 80,90' \
    -fill white -font DejaVu-Sans-Bold -pointsize 44 -annotate +160+84 'HARBOR & FINCH' \
    -fill '#F2B134' -font DejaVu-Sans -pointsize 22 -annotate +163+122 'I N S T R U M E N T S' \
    -depth 8 -strip letterhead.png

# Signature: a pen stroke on white (PNG, 16 colours).
$IM -size 360x110 xc:white -stroke '#1B2A6B' -strokewidth 3 -fill none \
    -draw 'path "M 20,80 C 40,10 60,10 55,70 S 90,100 110,40 S 140,30 150,75 C 160,95 185,20 200,60 S 240,85 260,50 S 300,40 340,62"' \
    -draw 'path "M 60,95 C 140,85 240,92 330,88"' \
    -colors 16 -depth 8 -strip signature.png

# Product photograph of the data sheet: a bench instrument on a soft background (JPEG).
$IM -size 480x360 gradient:'#DDE6EE-#8FA3B5' \
    -fill '#2B2F36' -draw 'roundrectangle 60,90 420,290 18,18' \
    -fill '#3C434D' -draw 'roundrectangle 72,102 408,278 12,12' \
    -fill '#0E3B2E' -draw 'rectangle 92,122 282,222' \
    -stroke '#52E3A4' -strokewidth 3 -fill none \
    -draw 'path "M 96,190 L 120,150 L 144,200 L 168,140 L 192,185 L 216,160 L 240,175 L 278,150"' \
    -stroke none -fill '#C9CED6' -draw 'circle 340,150 340,126' -draw 'circle 340,230 340,212' \
    -fill '#F2B134' -draw 'rectangle 300,250 318,262' -fill '#E0483E' -draw 'rectangle 326,250 344,262' \
    -fill '#1A1D22' -draw 'rectangle 90,290 130,300' -draw 'rectangle 350,290 390,300' \
    -quality 82 -strip product.jpg

# Bar chart of the mixed page (BMP, 8 bits per pixel).
$IM -size 240x160 xc:white -fill '#E8EDF2' -draw 'rectangle 20,10 230,140' \
    -stroke '#B8C2CC' -draw 'line 20,45 230,45' -draw 'line 20,80 230,80' -draw 'line 20,115 230,115' \
    -stroke none -fill '#1F3A5F' -draw 'rectangle 34,70 64,140' \
    -fill '#2F6690' -draw 'rectangle 84,40 114,140' \
    -fill '#3A7CA5' -draw 'rectangle 134,58 164,140' \
    -fill '#F2B134' -draw 'rectangle 184,22 214,140' \
    -stroke '#333333' -draw 'line 20,140 230,140' \
    -type Palette -colors 64 BMP3:chart.bmp

# Map tile of the mixed page: a harbour outline (PNG).
$IM -size 200x200 xc:'#A9D3E8' \
    -fill '#E9E4C9' -draw 'polygon 0,0 200,0 200,60 150,80 120,70 100,110 60,120 40,90 0,100' \
    -fill '#E9E4C9' -draw 'polygon 0,200 0,160 50,150 90,170 130,150 200,170 200,200' \
    -fill '#E0483E' -draw 'circle 104,132 104,124' \
    -stroke '#4A6B7A' -strokewidth 2 -fill none -draw 'line 104,132 160,112' \
    -depth 8 -strip harbour.png
