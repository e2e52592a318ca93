// The fonts that overlay clip labels can use, in the order the inspector offers them.
// No font files ship with the program: each stack names installed fonts and ends
// in a generic family.

export interface LabelFont {
  id: string;
  label: string;
  family: string;
  weight: number;
}

export const labelFontList: readonly LabelFont[] = [
  { id: "Inter", label: "Inter", family: "Inter, Segoe UI, sans-serif", weight: 650 },
  { id: "system", label: "系统黑体", family: "Segoe UI, Microsoft YaHei UI, Microsoft YaHei, Arial, sans-serif", weight: 650 },
  { id: "noto-sans-sc", label: "思源黑体", family: "'Noto Sans SC', 'Source Han Sans SC', '思源黑体 CN', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "noto-sans-tc", label: "思源黑体 TC", family: "'Noto Sans TC', 'Source Han Sans TC', '思源黑體 TC', 'Microsoft JhengHei UI', 'Noto Sans SC', sans-serif", weight: 700 },
  { id: "noto-sans-hk", label: "思源黑体 HK", family: "'Noto Sans HK', 'Source Han Sans HC', 'Microsoft JhengHei UI', 'Noto Sans SC', sans-serif", weight: 700 },
  { id: "noto-sans-display", label: "Noto Display", family: "'Noto Sans Display', 'Noto Sans SC', 'Source Han Sans SC', sans-serif", weight: 760 },
  { id: "noto-serif-sc", label: "思源宋体", family: "'Noto Serif SC', 'Source Han Serif SC', '思源宋体 CN', 'Noto Serif CJK SC', serif", weight: 700 },
  { id: "noto-serif-tc", label: "思源宋体 TC", family: "'Noto Serif TC', 'Source Han Serif TC', '思源宋體 TC', 'Noto Serif SC', serif", weight: 700 },
  { id: "lxgw-wenkai", label: "霞鹜文楷", family: "'LXGW WenKai', '霞鹜文楷', 'KaiTi', 'STKaiti', cursive", weight: 700 },
  { id: "lxgw-wenkai-screen", label: "霞鹜屏显", family: "'LXGW WenKai Screen', '霞鹜文楷屏幕阅读版', 'LXGW WenKai', 'KaiTi', 'STKaiti', cursive", weight: 700 },
  { id: "lxgw-bright", label: "霞鹜明丽", family: "'LXGW Bright', 'LXGW WenKai', '霞鹜文楷', 'Noto Serif SC', serif", weight: 700 },
  { id: "klee-one", label: "Klee One", family: "'Klee One', 'LXGW WenKai', '霞鹜文楷', 'KaiTi', cursive", weight: 700 },
  { id: "smiley-sans", label: "得意黑", family: "'Smiley Sans', '得意黑', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "zcool-kuaile", label: "站酷快乐体", family: "'ZCOOL KuaiLe', '站酷快乐体', 'Noto Sans SC', sans-serif", weight: 700 },
  { id: "zcool-qingke", label: "站酷庆科黄油体", family: "'ZCOOL QingKe HuangYou', '站酷庆科黄油体', 'Noto Sans SC', sans-serif", weight: 700 },
  { id: "zcool-xiaowei", label: "站酷小薇", family: "'ZCOOL XiaoWei', '站酷小薇LOGO体', 'Noto Serif SC', serif", weight: 700 },
  { id: "ma-shan-zheng", label: "马善政楷书", family: "'Ma Shan Zheng', '马善政楷书', 'KaiTi', 'STKaiti', cursive", weight: 500 },
  { id: "long-cang", label: "龙藏体", family: "'Long Cang', '龙藏体', 'KaiTi', 'STKaiti', cursive", weight: 500 },
  { id: "zen-maru-gothic", label: "圆润黑体", family: "'Zen Maru Gothic', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "zen-kaku-gothic", label: "角黑体", family: "'Zen Kaku Gothic New', 'Noto Sans SC', 'Source Han Sans SC', sans-serif", weight: 700 },
  { id: "shippori-mincho", label: "人文宋体", family: "'Shippori Mincho', 'Noto Serif SC', 'Source Han Serif SC', serif", weight: 700 },
  { id: "m-plus-rounded", label: "圆体字幕", family: "'M PLUS Rounded 1c', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "poppins", label: "Poppins 标题", family: "Poppins, 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 760 },
  { id: "montserrat", label: "Montserrat 标题", family: "Montserrat, 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 760 },
  { id: "barlow-condensed", label: "Barlow Condensed", family: "'Barlow Condensed', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "oswald", label: "Oswald 竖挺", family: "Oswald, 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "archivo-black", label: "Archivo Black", family: "'Archivo Black', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "bebas-neue", label: "Bebas Neue", family: "'Bebas Neue', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", weight: 700 },
  { id: "playfair-display", label: "Playfair 典雅", family: "'Playfair Display', 'Noto Serif SC', 'Source Han Serif SC', serif", weight: 700 },
  { id: "cinzel", label: "Cinzel 史诗", family: "Cinzel, 'Noto Serif SC', 'Source Han Serif SC', serif", weight: 700 },
  { id: "source-sans-3", label: "Source Sans 3", family: "'Source Sans 3', 'Source Han Sans SC', 'Noto Sans SC', sans-serif", weight: 700 },
  { id: "source-serif-4", label: "Source Serif 4", family: "'Source Serif 4', 'Source Han Serif SC', 'Noto Serif SC', serif", weight: 700 },
  { id: "serif", label: "西文衬线", family: "Georgia, Times New Roman, serif", weight: 650 },
  { id: "mono", label: "等宽", family: "JetBrains Mono, Consolas, monospace", weight: 650 },
];

/** The entry with that id; the first entry when no id matches. */
export function labelFontById(id: string | null | undefined): LabelFont {
  return labelFontList.find((font) => font.id === id) ?? labelFontList[0];
}
