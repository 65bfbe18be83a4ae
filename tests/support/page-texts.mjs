// The page's own texts that the tests look for, byte for byte.
export const OK_LOADED = '✅ 로드됨';
export const NOT_LOADED = '⬆ 미로드';
export const SAVED = '✅ 파일 저장 완료! 게임 폴더에 덮어쓰세요';
export const NOT_SAVED = '⚠️ 파일을 저장하지 못했어요';
export const NOTHING_HELD = '⚠️ 먼저 파일을 불러오세요';
// Followed by the file's name.
export const TOO_SMALL = '⚠️ 파일이 너무 작아요: ';
export const TOO_LARGE = '⚠️ 파일이 너무 커요: ';
export const UNREADABLE = '⚠️ 파일을 읽을 수 없어요: ';
