/*
 * Wraps JavaScriptCore GLib values as CefV8Value objects, each holding one reference to its
 * JSCValue that the destructor drops. The Create functions need a current CefV8Context and return
 * null without one. adopt turns a freshly made value, whose reference the caller owns, into a
 * wrapper and drops that reference. Calls that can run script (property reads and writes,
 * Object.keys, function calls) are followed by CefV8Exception::TakePending on the value's own
 * context, so a thrown exception does not stay pending. Functions made by CreateFunction send
 * script calls through callHandler to a CefV8Handler.
 */
#include "platform/cef/webkit/CefV8Value.h"

#include "platform/cef/webkit/CefV8Context.h"
#include "platform/cef/webkit/CefV8Exception.h"
#include "platform/cef/webkit/JsonStringLiteral.h"

#include <cmath>
#include <memory>
#include <utility>

namespace
{
// Wraps a value we own a reference to, and drops that reference.
CefRefPtr<CefV8Value> adopt(JSCValue* value)
{
    if (!value)
        return nullptr;
    // The constructor takes a reference of its own, so the caller's reference is dropped next and
    // the wrapper ends up the only owner.
    auto result = std::make_shared<CefV8Value>(value);
    g_object_unref(value);
    return result;
}

JSCContext* currentJsc()
{
    auto context = CefV8Context::GetCurrentContext();
    return context ? context->jsc() : nullptr;
}

bool isWhole(double number)
{
    // The signbit test keeps -0 out, because trunc(-0) == -0 holds. Without it, IsInt would accept
    // -0 and GetIntValue would turn it into 0. Example: 3.0 is whole, while 3.5, NaN and infinity
    // are not.
    return std::isfinite(number) && std::trunc(number) == number && !(number == 0 && std::signbit(number));
}

// A script number that is whole and within [lowest, highest].
bool isWholeNumberIn(JSCValue* value, double lowest, double highest)
{
    if (!value || !jsc_value_is_number(value))
        return false;
    double number = jsc_value_to_double(value);
    return isWhole(number) && number >= lowest && number <= highest;
}

// Wraps a property just read (a reference we own). Reading may have run a
// getter that threw: then the exception is cleared and the value is
// undefined.
CefRefPtr<CefV8Value> adoptProperty(JSCContext* context, JSCValue* property)
{
    // The pending exception is taken here so that it does not surface at the next script call.
    // Whatever the throwing getter left behind is dropped.
    if (CefV8Exception::TakePending(context))
    {
        if (property)
            g_object_unref(property);
        return adopt(jsc_value_new_undefined(context));
    }
    return adopt(property);
}

// Owned by the script function that CreateFunction makes and freed by that function's destroy
// notify, so the name and handler live as long as the function.
struct FunctionData
{
    CefString name;
    CefRefPtr<CefV8Handler> handler;
};

// Runs when script calls a function made by CreateFunction. It wraps each argument (each wrapper
// takes its own reference) and passes no receiver to the handler. If the handler sets exception,
// the call throws that text. An unhandled call or a null result gives undefined.
JSCValue* callHandler(GPtrArray* args, gpointer data)
{
    auto* function = static_cast<FunctionData*>(data);
    JSCContext* context = jsc_context_get_current();
    CefV8ValueList arguments;
    for (guint i = 0; args && i < args->len; ++i)
        arguments.push_back(std::make_shared<CefV8Value>(static_cast<JSCValue*>(g_ptr_array_index(args, i))));
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    bool handled = function->handler->Execute(function->name, nullptr, arguments, retval, exception);
    if (handled && !exception.empty())
    {
        jsc_context_throw(context, exception.ToString().c_str());
        return jsc_value_new_undefined(context);
    }
    if (handled && retval && retval->jsc())
        return static_cast<JSCValue*>(g_object_ref(retval->jsc()));
    return jsc_value_new_undefined(context);
}
} // namespace

// A null JSCValue gives an invalid wrapper: IsValid is false and every Is test returns false.
CefV8Value::CefV8Value(JSCValue* jscValue) : value(jscValue ? static_cast<JSCValue*>(g_object_ref(jscValue)) : nullptr)
{
}

CefV8Value::~CefV8Value()
{
    if (value)
        g_object_unref(value);
}

// Null without a current context, as with every Create function here.
CefRefPtr<CefV8Value> CefV8Value::CreateUndefined()
{
    JSCContext* context = currentJsc();
    return context ? adopt(jsc_value_new_undefined(context)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull()
{
    JSCContext* context = currentJsc();
    return context ? adopt(jsc_value_new_null(context)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool flag)
{
    JSCContext* context = currentJsc();
    return context ? adopt(jsc_value_new_boolean(context, flag)) : nullptr;
}

// Script has one number kind, and every int32 and uint32 fits a double exactly, so both Create
// functions go through CreateDouble.
CefRefPtr<CefV8Value> CefV8Value::CreateInt(std::int32_t number)
{
    return CreateDouble(number);
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(std::uint32_t number)
{
    return CreateDouble(number);
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double number)
{
    JSCContext* context = currentJsc();
    return context ? adopt(jsc_value_new_number(context, number)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& text)
{
    JSCContext* context = currentJsc();
    if (!context)
        return nullptr;
    // Through bytes, so that a NUL inside the text is kept.
    std::string utf8 = text.ToString();
    GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
    auto result = adopt(jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
    return result;
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject()
{
    JSCContext* context = currentJsc();
    return context ? adopt(jsc_value_new_object(context, nullptr, nullptr)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length)
{
    JSCContext* context = currentJsc();
    if (!context)
        return nullptr;
    auto array = adopt(jsc_value_new_array(context, G_TYPE_NONE));
    // The array is made empty and length is set afterwards, which gives that many holes. Example:
    // CreateArray(3) has length 3 and no elements; a length of 0 or less stays empty.
    if (array && length > 0)
    {
        JSCValue* size = jsc_value_new_number(context, length);
        jsc_value_object_set_property(array->jsc(), "length", size);
        g_object_unref(size);
    }
    return array;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler)
{
    JSCContext* context = currentJsc();
    if (!context || !handler)
        return nullptr;
    // Ownership of data passes to the function: the lambda given as destroy notify deletes it when
    // the engine frees the function.
    auto* data = new FunctionData{name, std::move(handler)};
    return adopt(jsc_value_new_function_variadic(
        context, name.ToString().c_str(), G_CALLBACK(callHandler), data,
        [](gpointer p) { delete static_cast<FunctionData*>(p); }, JSC_TYPE_VALUE));
}

bool CefV8Value::IsUndefined() const
{
    return value && jsc_value_is_undefined(value);
}

bool CefV8Value::IsNull() const
{
    return value && jsc_value_is_null(value);
}

bool CefV8Value::IsBool() const
{
    return value && jsc_value_is_boolean(value);
}

bool CefV8Value::IsInt() const
{
    // Examples: 5.0 and -2147483648 pass, while 2147483648, 1.5, NaN and -0 do not.
    return isWholeNumberIn(value, -2147483648.0, 2147483647.0);
}

bool CefV8Value::IsUInt() const
{
    return isWholeNumberIn(value, 0, 4294967295.0);
}

bool CefV8Value::IsDouble() const
{
    // True for every number, whole or not, so a whole number in range is IsInt, IsUInt and
    // IsDouble at once.
    return value && jsc_value_is_number(value);
}

bool CefV8Value::IsString() const
{
    return value && jsc_value_is_string(value);
}

bool CefV8Value::IsObject() const
{
    return value && jsc_value_is_object(value);
}

bool CefV8Value::IsArray() const
{
    return value && jsc_value_is_array(value);
}

bool CefV8Value::IsFunction() const
{
    return value && jsc_value_is_function(value);
}

bool CefV8Value::IsSame(const CefRefPtr<CefV8Value>& that) const
{
    // Equal JSCValue pointers match first. Otherwise an object never matches. Undefined only
    // matches undefined, and null only matches null. Numbers compare as doubles, so NaN is not the
    // same as NaN and 0 is the same as -0, as with ===.
    if (!that || !value || !that->value)
        return false;
    if (value == that->value)
        return true;
    // Objects are one wrapper per object and context; primitives compare
    // by kind and value.
    if (IsObject() || that->IsObject())
        return false;
    if (IsUndefined() || IsNull())
        return IsUndefined() == that->IsUndefined() && IsNull() == that->IsNull();
    if (IsBool())
        return that->IsBool() && GetBoolValue() == that->GetBoolValue();
    if (IsDouble())
        return that->IsDouble() && GetDoubleValue() == that->GetDoubleValue();
    if (IsString())
        return that->IsString() && GetStringValue() == that->GetStringValue();
    return false;
}

bool CefV8Value::GetBoolValue() const
{
    // True only for the boolean true, with no script truthiness: the number 1 gives false.
    return IsBool() && jsc_value_to_boolean(value);
}

std::int32_t CefV8Value::GetIntValue() const
{
    // Reuses the modulo-2^32 result and reads it as signed 32-bit, as script's ToInt32 does.
    // Example: 4294967295 gives -1, and 2147483648 gives -2147483648.
    return IsDouble() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(GetUIntValue())) : 0;
}

std::uint32_t CefV8Value::GetUIntValue() const
{
    if (!IsDouble())
        return 0;
    // ToUint32 of the script language: modulo 2^32.
    double number = jsc_value_to_double(value);
    if (!std::isfinite(number))
        return 0;
    // Example: -1 truncates to -1, fmod keeps -1, and the shift gives 4294967295. 4294967297.7
    // truncates to 4294967297 and wraps to 1.
    double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return static_cast<std::uint32_t>(wrapped);
}

double CefV8Value::GetDoubleValue() const
{
    return IsDouble() ? jsc_value_to_double(value) : 0.0;
}

CefString CefV8Value::GetStringValue() const
{
    if (!IsString())
        return CefString();
    // Through its JSON form: the engine's UTF-8 forms end early at a NUL or
    // an unpaired surrogate, this one carries the whole string.
    char* json = jsc_value_to_json(value, 0);
    if (!json)
        CefV8Exception::TakePending(jscContext()); // a string too long to escape
    std::u16string units;
    // whole is false when the JSON could not be made or decoded. The result is then empty, never a
    // partial string.
    bool whole = json && decodeJsonStringLiteral(json, units);
    g_free(json);
    return whole ? CefString(std::move(units)) : CefString();
}

bool CefV8Value::GetKeys(std::vector<CefString>& keys) const
{
    // The keys vector is cleared even when false is returned. Object.keys is looked up on the
    // global object at each call, so whatever that property holds at the time is what runs.
    keys.clear();
    if (!IsObject())
        return false;
    JSCContext* context = jscContext();
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* objectConstructor = jsc_value_object_get_property(global, "Object");
    JSCValue* keysFunction = jsc_value_is_object(objectConstructor)
                                 ? jsc_value_object_get_property(objectConstructor, "keys")
                                 : nullptr;
    JSCValue* list = nullptr;
    if (keysFunction && jsc_value_is_function(keysFunction))
    {
        JSCValue* arguments[] = {value};
        list = jsc_value_function_callv(keysFunction, 1, arguments);
    }
    // The TakePending after the loop also clears an exception left by the lookups or by a call
    // that returned nothing, so none stays pending.
    bool ok = list && !CefV8Exception::TakePending(context) && jsc_value_is_array(list);
    if (ok)
    {
        JSCValue* length = jsc_value_object_get_property(list, "length");
        // The length is truncated to a count. Each key goes through the engine's string
        // conversion, and a failed conversion gives an empty key.
        auto count = static_cast<guint>(jsc_value_to_double(length));
        g_object_unref(length);
        for (guint i = 0; i < count; ++i)
        {
            JSCValue* key = jsc_value_object_get_property_at_index(list, i);
            char* text = jsc_value_to_string(key);
            keys.emplace_back(std::string(text ? text : ""));
            g_free(text);
            g_object_unref(key);
        }
    }
    CefV8Exception::TakePending(context);
    // Every reference taken above is released here; any of them may be null after an early
    // failure.
    for (JSCValue* v : {list, keysFunction, objectConstructor, global})
        if (v)
            g_object_unref(v);
    return ok;
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString& key) const
{
    if (!IsObject())
        return nullptr;
    // The key reaches the engine as a C string, so a key containing a NUL is cut there.
    return adoptProperty(jscContext(), jsc_value_object_get_property(value, key.ToString().c_str()));
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(int index) const
{
    // A negative index is refused before the cast, which would otherwise turn -1 into 4294967295.
    if (!IsObject() || index < 0)
        return nullptr;
    return adoptProperty(jscContext(), jsc_value_object_get_property_at_index(value, static_cast<guint>(index)));
}

bool CefV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> entry)
{
    if (!IsObject() || !entry || !entry->value)
        return false;
    jsc_value_object_set_property(value, key.ToString().c_str(), entry->value);
    // A setter that throws makes this false, and its exception is cleared rather than kept.
    return !CefV8Exception::TakePending(jscContext());
}

bool CefV8Value::SetValue(int index, CefRefPtr<CefV8Value> entry)
{
    if (!IsObject() || !entry || !entry->value || index < 0)
        return false;
    jsc_value_object_set_property_at_index(value, static_cast<guint>(index), entry->value);
    return !CefV8Exception::TakePending(jscContext());
}

int CefV8Value::GetArrayLength() const
{
    if (!IsArray())
        return 0;
    JSCValue* length = jsc_value_object_get_property(value, "length");
    int count = static_cast<int>(jsc_value_to_double(length));
    g_object_unref(length);
    return count;
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments)
{
    // The previous exception is cleared first, so HasException covers only this call. With a
    // receiver, the function's call method is invoked with the receiver as its first argument, so
    // the receiver becomes this. Without one, the function is called directly.
    exception = nullptr;
    if (!IsFunction())
        return nullptr;
    std::vector<JSCValue*> parameters;
    if (object && object->value)
        parameters.push_back(object->value);
    for (const auto& argument : arguments)
        parameters.push_back(argument && argument->value ? argument->value : nullptr);
    JSCContext* context = jscContext();
    JSCValue* undefined = jsc_value_new_undefined(context);
    // Null or invalid arguments become undefined in their place: [a, null, b] reaches script as
    // (a, undefined, b).
    for (auto& p : parameters)
        if (!p)
            p = undefined;
    JSCValue* result = nullptr;
    if (object && object->value)
        result = jsc_value_object_invoke_methodv(value, "call", static_cast<guint>(parameters.size()), parameters.data());
    else
        result = jsc_value_function_callv(value, static_cast<guint>(parameters.size()), parameters.data());
    // Released only after the call, since parameters may still point at it.
    g_object_unref(undefined);
    if (auto thrown = CefV8Exception::TakePending(context))
    {
        exception = thrown;
        if (result)
            g_object_unref(result);
        return nullptr;
    }
    return adopt(result);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList& arguments)
{
    // Enter and Exit bracket the call, so GetCurrentContext, and with it every Create function,
    // sees that context during the call.
    if (context)
        context->Enter();
    auto result = ExecuteFunction(std::move(object), arguments);
    if (context)
        context->Exit();
    return result;
}

bool CefV8Value::ClearException()
{
    // Only drops the kept exception; nothing in the engine changes.
    exception = nullptr;
    return true;
}

JSCContext* CefV8Value::jscContext() const
{
    // The context the value belongs to, not the current one; null for an invalid wrapper.
    return value ? jsc_value_get_context(value) : nullptr;
}
