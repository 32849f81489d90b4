/*
 * Fixed rejection texts that the relay returns as the error string of a failed call, so the page
 * receives them unchanged. Each is a string_view over a literal, copied into a std::string where
 * the relay, multipart or request-rule code fails; only kSessionRefusedPrefix is extended, by
 * capture_session, with the status number.
 */
#pragma once

#include <string_view>

// The rejection texts of crm_api_request, exactly as the page receives them.
namespace kcrm::relay::message {

inline constexpr std::string_view kInvalidMethod = "Недопустимый HTTP-метод";
inline constexpr std::string_view kMethodNotAllowed = "HTTP-метод не разрешён";
inline constexpr std::string_view kInvalidPath = "Недопустимый путь CRM API";
inline constexpr std::string_view kClientUnavailable = "Не удалось подключить сетевой клиент";
inline constexpr std::string_view kBodyTooLarge = "Тело запроса слишком большое";
inline constexpr std::string_view kInvalidFormField = "Недопустимое поле формы";
inline constexpr std::string_view kFileUnreadable = "Ошибка чтения файла";
// kUploadTooLarge and kFormTooLarge both come from the one running total in build_multipart. Which
// one is returned depends on whether the field that pushed the total over the limit is a file
// field or a text field.
inline constexpr std::string_view kUploadTooLarge = "Размер загрузки превышает 12 МБ";
inline constexpr std::string_view kFormTooLarge = "Размер формы превышает 12 МБ";
inline constexpr std::string_view kInvalidFileType = "Недопустимый тип файла";
inline constexpr std::string_view kNoConnection = "Нет связи с CRM API";
inline constexpr std::string_view kResponseTooLarge = "Слишком большой ответ API";
inline constexpr std::string_view kResponseUnreadable = "Не удалось прочитать ответ API";
inline constexpr std::string_view kNoSessionIssued = "Вход подтверждён, но сервер не выдал сеанс для Windows";
inline constexpr std::string_view kStoredSessionMismatch = "Сохранённый сеанс Windows не прошёл проверку";
inline constexpr std::string_view kSessionCheckFailed = "Не удалось проверить сеанс с сервером";
inline constexpr std::string_view kSessionCheckUnreadable = "Не удалось прочитать проверку сеанса";
inline constexpr std::string_view kSessionCheckNotJson = "Сервер не вернул ответ проверки сеанса";
// Followed by the status number and ")".
inline constexpr std::string_view kSessionRefusedPrefix = "Сервер не принимает нативный сеанс (HTTP ";

}  // namespace kcrm::relay::message
